#pragma once

#include <QString>

struct cJSON;
class IQPathMap;

// Helpers for the JSON patches (RFC 6902) that the model builds.
namespace PatchTools {

// The patch that turns from into to (cJSONUtils_GeneratePatches). The generator sorts
// the members of both documents in place and leaves each sorted object's first member
// without its link to the last one, which cJSON's next append relies on; the links are
// mended here, so both documents stay fully usable afterwards.
cJSON *generate(cJSON *from, cJSON *to);
// Restores the first child's back link to the last child, in node and below it.
void relinkChildren(cJSON *node);

// Makes every operation's "path" absolute by putting prefix in front ("/" leaves them).
void prefixPaths(cJSON *patch, const QString &prefix);
// Writes the patch, formatted, into fileName in the working directory, replacing it.
// A null patch leaves the file empty.
void dump(const cJSON *patch, const QString &fileName);
// Like dump, but written by the dump writer's thread after the caller goes on: a copy
// of patch is queued, and only the newest queued dump of a file is written.
void dumpQueued(const cJSON *patch, const QString &fileName);
// Returns once every queued dump is on disk.
void waitForDumps();
// Keeps the operations on registered, visible objects and on items of registered,
// visible arrays; deletes the rest.
void filterRegistered(cJSON *patch, const IQPathMap &pathMap);

} // namespace PatchTools
