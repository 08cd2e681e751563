#pragma once

class UIGenerator;

// Opens the editor a row of a generator's page asks for (its editorRequested signal):
// table editors, array tables, the gamma curve and the chart page.
namespace EditorLauncher {

void attach(UIGenerator *generator);

} // namespace EditorLauncher
