/*
 * Builds two matching JSON documents for benchmarks, a UI description and an IQ file, from one
 * in-code tree of Param records. The small builder functions put that tree together module by
 * module, and sceneModules and the section lists choose how many modules, list entries and long
 * arrays go in according to Options. Writer walks the tree recursively. A struct becomes an
 * object, a struct_list becomes an array of objects, and a leaf becomes a value drawn from a fresh
 * Rng seeded from the options seed, the document kind, the parameter path and the list entry.
 * Because of that seeding, the same Options give the same bytes. build lays out the fixed scene
 * skeleton, adds the modules, then adds the extra top-level sections unless singleArray is set,
 * and print serialises and frees the tree.
 */
#include "SyntheticDocuments.h"

#include "cJSON.h"

#include <QList>

#include <cmath>
#include <memory>

namespace SyntheticDocuments {

namespace {

// One parameter of the shared description.
struct Param
{
    QByteArray name;
    QByteArray type;                 // "struct", "struct_list" or a leaf type
    // Shape of a leaf value: rows * cols of 1 gives a plain number unless dynamic is set; anything
    // larger gives a JSON array.
    int rows = 1;
    int cols = 1;
    bool dynamic = false;            // length follows the data (dynamic='[1]')
    bool asRows = false;             // value written as rows of cols values
    QByteArray enumType;             // for "enum"
    QList<QByteArray> choices;       // for "string": the texts, picked by entry index
    // Copied into the ui_module attribute; the long tables and shading channels replace it with
    // "array_table_ui".
    QByteArray uiModule = "normal_ui_style";
    int entries = 1;                 // for "struct_list": entries in the IQ file
    QList<Param> members;            // for "struct" and the item of "struct_list"
    // Numbers are drawn from lo up to hi by number(); attribute() writes the same pair as the
    // range of non-string, non-bool leaves.
    double lo = 0;
    double hi = 0;
    int digits = 0;                  // decimals of real values
};

// An enumerator's position in names is the number build writes for it in the UI "@enum" table, and
// the first one is the default written by attribute().
struct EnumType
{
    const char *name;
    QList<QByteArray> names;
};

// Function-local static, so enumerators() and build read one shared list built on first use.
const QList<EnumType> &enumTypes()
{
    static const QList<EnumType> types = {
        {"ModeType", {"AUTO", "MANUAL"}},
        {"FilterType", {"GAUSS", "BILATERAL", "GUIDED"}},
        {"IlluminantType", {"A", "CWF", "D50", "D65", "D75", "HZ", "TL84"}},
        {"GainModeType", {"LINEAR", "DB"}},
    };
    return types;
}

// Linear search by name; an unknown type gives an empty list.
QList<QByteArray> enumerators(const QByteArray &type)
{
    for (const EnumType &t : enumTypes())
        if (type == t.name)
            return t.names;
    return {};
}

// ---- building the description --------------------------------------------------

Param leaf(const char *name, const char *type, double lo, double hi, int digits = 0)
{
    // rows and cols stay 1 and uiModule keeps its default, so a leaf is a scalar unless a caller
    // changes them.
    Param p;
    p.name = name;
    p.type = type;
    p.lo = lo;
    p.hi = hi;
    p.digits = digits;
    return p;
}

// asRows stays false, so the value is one flat list of rows * cols numbers unless the caller sets
// it.
Param array(const char *name, const char *type, int rows, int cols, double lo, double hi, int digits = 0)
{
    Param p = leaf(name, type, lo, hi, digits);
    p.rows = rows;
    p.cols = cols;
    return p;
}

// value() ignores lo and hi for bools, and attribute() writes no range for them.
Param flag(const char *name)
{
    return leaf(name, "bool", 0, 1);
}

// The range stays 0..0 because enum values come from the enumerator list, not from number().
Param enumeration(const char *name, const char *enumType)
{
    Param p = leaf(name, "enum", 0, 0);
    p.enumType = enumType;
    return p;
}

// value() picks one of these texts by entry index in the IQ file and always the first in the UI
// description.
Param text(const char *name, QList<QByteArray> choices)
{
    Param p = leaf(name, "string", 0, 0);
    p.choices = std::move(choices);
    return p;
}

// Every other field keeps its default; only members matter for a struct.
Param group(const QByteArray &name, QList<Param> members)
{
    Param p;
    p.name = name;
    p.type = "struct";
    p.members = std::move(members);
    return p;
}

// entries is clamped to at least 1, so a requested 0 or a negative count still gives one IQ entry.
Param list(const char *name, int entries, QList<Param> members)
{
    Param p = group(name, std::move(members));
    p.type = "struct_list";
    p.entries = qMax(1, entries);
    return p;
}

// For example ("Table_", 3) gives "Table_3".
QByteArray numbered(const char *base, int i)
{
    return QByteArray(base) + QByteArray::number(i);
}

// With the default 2 sensor modes and 13 ISO levels, each Setting list has 2 entries of 13 ISO
// entries each in the IQ file; the UI description keeps one template entry at every level.
Param isoModule(const QByteArray &name, const Options &o)
{
    const QList<QByteArray> snr = {"LSNR", "HSNR"};
    const QList<QByteArray> sensor = {"lcg", "hcg"};
    Param hfRatio = array("hf_ratio", "f32", 1, 9, 0, 2, 3);
    // Dynamic: in the IQ file its length is 9 + entry % 3, so 9, 10 or 11 values; in the UI
    // description it stays 9.
    hfRatio.dynamic = true;
    return group(name, {
        flag("Enable"),
        enumeration("Mode", "ModeType"),
        text("Version", {"V1.0.3", "V1.1.0", "V2.0.1"}),
        group("CalibPara", {
            list("Setting", o.sensorModes, {
                text("SNR_Mode", snr),
                text("Sensor_Mode", sensor),
                list("Calib_ISO", o.isoLevels, {
                    leaf("iso", "f32", 50, 204800, 1),
                    array("noise_curve", "f32", 1, 5, -1, 1, 6),
                    array("sigma", "u16", 1, 17, 0, 4095),
                    leaf("ratio", "f32", 0, 4, 3),
                }),
            }),
        }),
        group("TuningPara", {
            flag("enable"),
            list("Setting", o.sensorModes, {
                text("SNR_Mode", snr),
                text("Sensor_Mode", sensor),
                list("Tuning_ISO", o.isoLevels, {
                    leaf("iso", "f32", 50, 204800, 1),
                    leaf("strength", "f32", 0, 16, 3),
                    leaf("ratio", "f64", 0, 1, 6),
                    leaf("level", "u8", 0, 255),
                    leaf("gain", "u16", 0, 4095),
                    leaf("thresh", "u32", 0, 4294967295.0),
                    leaf("bias", "s8", -128, 127),
                    leaf("offset", "s16", -2048, 2047),
                    leaf("weight", "s32", -1000000, 1000000),
                    flag("enable"),
                    enumeration("filter_type", "FilterType"),
                    array("luma_curve", "u16", 1, 17, 0, 1023),
                    hfRatio,
                    group("filter", {
                        leaf("sigma", "f32", 0, 8, 3),
                        leaf("radius", "u8", 1, 7),
                        array("kernel", "s16", 1, 5, -255, 255),
                    }),
                }),
            }),
        }),
    });
}

Param lutModule(const QByteArray &name, const Options &o)
{
    QList<Param> members = {
        flag("Enable"),
        enumeration("Mode", "ModeType"),
        group("Curve", {array("x", "f32", 1, 33, 0, 1, 4), array("y", "f32", 1, 33, 0, 1, 4)}),
    };
    // side is the rounded square root of n. With n = 4096, side is 64 and 64 * 64 == 4096, so
    // odd-indexed tables become 64 x 64 rows; with n = 4000, side is 63, 3969 != 4000, and every
    // table stays a flat 1 x 4000 list.
    const int n = qMax(1, o.longArraySize);
    const int side = int(std::lround(std::sqrt(double(n))));
    static const char *const types[] = {"u16", "f32", "u32", "s16"};
    for (int k = 0; k < o.longArraysPerModule; ++k) {
        // Types cycle with k: 0 u16, 1 f32, 2 u32, 3 s16, 4 u16 again.
        const char *type = types[k % 4];
        const bool real = type[0] == 'f';
        const double lo = type[0] == 's' ? -32768 : 0;
        // f32 gets [0, 4] with 4 decimals; u32 (second character '3') gets [0, 1048575]; s16 gets
        // [-32768, 32767]; u16 gets [0, 65535].
        const double hi = real ? 4 : type[1] == '3' ? 1048575 : (type[0] == 's' ? 32767 : 65535);
        Param p = array(numbered("Table_", k).constData(), type, 1, n, lo, hi, real ? 4 : 0);
        // Odd k means f32 or s16, so only those types take the square row shape.
        if (k % 2 == 1 && side * side == n) {
            p.rows = p.cols = side;
            p.asRows = true;
        }
        p.uiModule = "array_table_ui";
        members.append(p);
    }
    return group(name, members);
}

// Each TableAll entry holds a name, an illuminant, a vignetting value and four 17 x 17 u16 channel
// tables written as rows; the name choice follows the entry index.
Param shadingModule(const Options &o)
{
    QList<Param> tables = {
        text("name", {"A", "CWF", "D50", "D65", "D75", "HZ", "TL84"}),
        enumeration("illumination", "IlluminantType"),
        leaf("vignetting", "f32", 0, 100, 2),
    };
    for (const char *channel : {"r_data", "gr_data", "gb_data", "b_data"}) {
        Param p = array(channel, "u16", 17, 17, 1024, 8191);
        p.asRows = true;
        p.uiModule = "array_table_ui";
        tables.append(p);
    }
    // illuminants is a 1 x 3 string array, so value() writes three generated strings rather than a
    // choice.
    return group("shading", {
        flag("Enable"),
        enumeration("Mode", "ModeType"),
        group("CalibPara", {
            group("Resolution", {array("x_size", "u16", 1, 8, 0, 512), array("y_size", "u16", 1, 8, 0, 512)}),
            array("illuminants", "string", 1, 3, 0, 0),
            list("TableAll", o.shadingTables, tables),
        }),
    });
}

// singleArray replaces everything with one "lut" module holding a flat u16 table. Otherwise the
// order is isoModules ISO modules, one shading module, then lutModules LUT modules.
QList<Param> sceneModules(const Options &o)
{
    if (o.singleArray) {
        Param table = array("Table", "u16", 1, qMax(1, o.longArraySize), 0, 65535);
        return {group("lut", {table})};
    }
    static const char *const isoNames[] = {
        "denoise_raw", "denoise_luma", "denoise_chroma", "sharpen", "edge", "dehaze", "tonemap",
        "green_eq", "defect", "black_level", "demosaic", "color_proc", "temporal_nr", "fusion",
        "local_contrast", "aberration", "color_noise", "detail"};
    static const char *const lutNames[] = {"gamma", "degamma", "lut3d", "mesh", "hsv",
                                           "contrast_curve", "csm", "tone_lut", "wdr_lut", "lens_mesh"};
    // Names wrap with a suffix so paths stay unique. With 18 ISO names, i = 20 gives index 2 and
    // suffix 1, so "denoise_chroma_1"; i below the count gives the bare name.
    auto nameOf = [](const char *const *names, int count, int i) {
        QByteArray name(names[i % count]);
        if (i >= count)
            name += '_' + QByteArray::number(i / count);
        return name;
    };
    QList<Param> modules;
    for (int i = 0; i < o.isoModules; ++i)
        modules.append(isoModule(nameOf(isoNames, int(std::size(isoNames)), i), o));
    modules.append(shadingModule(o));
    for (int i = 0; i < o.lutModules; ++i)
        modules.append(lutModule(nameOf(lutNames, int(std::size(lutNames)), i), o));
    return modules;
}

// This list and the next three fill the top-level sections that build adds outside the scene, only
// when singleArray is off.
QList<Param> sensorCalib()
{
    return {
        group("resolution", {leaf("width", "u16", 640, 4096), leaf("height", "u16", 480, 3072)}),
        group("Gain2Reg", {enumeration("GainMode", "GainModeType"), array("GainRange", "f32", 1, 14, 0, 64, 3)}),
        group("CISHdrSet", {flag("hdr_en"), leaf("frame_count", "u8", 1, 3)}),
        group("TimeReg", {leaf("min", "u32", 0, 1000), leaf("max", "u32", 100000, 4294967295.0)}),
    };
}

QList<Param> moduleCalib()
{
    return {
        text("lens", {"none", "wide", "tele"}),
        group("af", {leaf("vcm_min", "u16", 0, 256), leaf("vcm_max", "u16", 512, 1023),
                     array("table", "u16", 1, 64, 0, 1023)}),
    };
}

QList<Param> uapi()
{
    return {
        group("ae_uapi", {flag("manual"), leaf("exposure", "f32", 0, 1, 6), leaf("gain", "f32", 1, 64, 3)}),
        group("awb_uapi", {enumeration("mode", "ModeType"), leaf("r_gain", "f32", 0.5, 4, 4),
                           leaf("b_gain", "f32", 0.5, 4, 4)}),
    };
}

QList<Param> sysStaticCfg()
{
    // "disabled" is a 1 x 4 string array, so it becomes four generated strings.
    return {
        group("algoSwitch", {flag("enable"), array("disabled", "string", 1, 4, 0, 0)}),
        group("debug", {leaf("level", "u8", 0, 5)}),
    };
}

// ---- values ----------------------------------------------------------------------

class Rng
{
public:
    explicit Rng(uint64_t seed) : mState(seed) {}
    // Adds a fixed increment to the state, then mixes it with xor-shift and multiply steps; a
    // given seed always yields the same sequence.
    uint64_t next()
    {
        uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits and scales them by 2^-53, so the result lies in [0, 1).
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    uint64_t mState;
};

// Folds in each byte with xor and then a multiply. A given path always gives the same hash, which
// both seeds the value generator and chooses the bool style.
uint64_t hashOf(const QByteArray &text)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (char c : text)
        h = (h ^ uint8_t(c)) * 0x100000001b3ull;
    return h;
}

enum class Kind { Ui, Iq };

// Holds Options by reference, so a Writer must not outlive the Options it was built from.
class Writer
{
public:
    Writer(const Options &options, Kind kind) : mOptions(options), mKind(kind) {}

    // Adds param to object; path names it in the shared description, entry is the
    // index of the nearest list entry it belongs to.
    void add(cJSON *object, const Param &p, const QByteArray &path, int entry)
    {
        // Paths look like "/denoise_raw/TuningPara/Setting/Tuning_ISO/iso". List indexes never
        // enter the path; they travel separately as entry.
        const QByteArray here = path + '/' + p.name;
        if (p.type == "struct") {
            cJSON *child = cJSON_AddObjectToObject(object, p.name.constData());
            for (const Param &m : p.members)
                add(child, m, here, entry);
        } else if (p.type == "struct_list") {
            cJSON *items = cJSON_AddArrayToObject(object, p.name.constData());
            // The UI description gets one template item per list; the IQ file gets p.entries
            // items.
            const int n = mKind == Kind::Ui ? 1 : p.entries;
            for (int i = 0; i < n; ++i) {
                cJSON *item = cJSON_CreateObject();
                for (const Param &m : p.members)
                    add(item, m, here, i);
                cJSON_AddItemToArray(items, item);
            }
        } else {
            cJSON_AddItemToObject(object, p.name.constData(), value(p, here, entry));
        }
        // The attribute member is added beside the member in the same object, so "@Enable" sits
        // next to "Enable" and list items carry their own attributes.
        if (mKind == Kind::Ui)
            cJSON_AddStringToObject(object, QByteArray('@' + p.name).constData(), attribute(p).constData());
    }

private:
    // Each leaf gets a fresh generator, so its values do not depend on the order of generation.
    // The kind salt makes the two documents draw different values from the same path and entry.
    Rng rngFor(const QByteArray &path, int entry) const
    {
        const uint64_t salt = mKind == Kind::Ui ? 0x0123456789ABCDEFull : 0xFEDCBA9876543210ull;
        return Rng(mOptions.seed ^ salt ^ hashOf(path) ^ (uint64_t(entry) * 0x9E3779B97F4A7C15ull));
    }

    // Reals are rounded to digits decimals, e.g. digits 3 turns 1.23456 into 1.235; integer types
    // are floored, e.g. -3.4 becomes -4.
    static double number(const Param &p, Rng &rng)
    {
        const double v = p.lo + rng.uniform() * (p.hi - p.lo);
        if (p.type == "f32" || p.type == "f64") {
            const double scale = std::pow(10.0, p.digits);
            return std::round(v * scale) / scale;
        }
        return std::floor(v);
    }

    cJSON *value(const Param &p, const QByteArray &path, int entry) const
    {
        Rng rng = rngFor(path, entry);
        if (p.type == "bool") {
            // Some files keep bools as literals, others as numbers; the choice is per
            // parameter so that both documents agree.
            const bool on = (rng.next() & 1) != 0;
            // The literal-or-number style comes from a bit of the path hash, not from rng, so both
            // documents use the same style for a given parameter while their values differ.
            return (hashOf(path) & 4) ? cJSON_CreateBool(on) : cJSON_CreateNumber(on ? 1 : 0);
        }
        if (p.type == "enum") {
            const QList<QByteArray> names = enumerators(p.enumType);
            // The UI description always takes the first enumerator, matching the default in
            // attribute(); the IQ file picks at random.
            const QByteArray pick = mKind == Kind::Ui ? names.first() : names.at(int(rng.next() % uint64_t(names.size())));
            return cJSON_CreateString(pick.constData());
        }
        if (p.type == "string" && p.rows * p.cols > 1) {
            cJSON *items = cJSON_CreateArray();
            for (int i = 0; i < p.rows * p.cols; ++i)
                cJSON_AddItemToArray(items, cJSON_CreateString(numbered(mKind == Kind::Ui ? "item" : "entry", int(rng.next() % 100)).constData()));
            return items;
        }
        if (p.type == "string") {
            if (p.choices.isEmpty())
                return cJSON_CreateString(numbered("text", int(rng.next() % 1000)).constData());
            // The IQ file uses entry or entry + 1, wrapped: with 3 choices, entry 4 and a draw of
            // 1, the index is 5 % 3 = 2.
            const int i = mKind == Kind::Ui ? 0 : entry + int(rng.next() % 2);
            return cJSON_CreateString(p.choices.at(i % p.choices.size()).constData());
        }
        int count = p.rows * p.cols;
        if (p.dynamic && mKind == Kind::Iq)
            count += entry % 3; // a dynamic array's length follows the data
        // A dynamic parameter stays an array even when its length is 1.
        if (count == 1 && !p.dynamic)
            return cJSON_CreateNumber(number(p, rng));
        cJSON *items = cJSON_CreateArray();
        // Row layout uses rows x cols and ignores count.
        if (p.asRows) {
            for (int r = 0; r < p.rows; ++r) {
                cJSON *row = cJSON_CreateArray();
                for (int c = 0; c < p.cols; ++c)
                    cJSON_AddItemToArray(row, cJSON_CreateNumber(number(p, rng)));
                cJSON_AddItemToArray(items, row);
            }
        } else {
            for (int i = 0; i < count; ++i)
                cJSON_AddItemToArray(items, cJSON_CreateNumber(number(p, rng)));
        }
        return items;
    }

    // Example for iso: "alias='iso' type='f32' size='[1,1]' range='[50,204800]' digit='[1]'
    // ui_module='normal_ui_style'". Structs and lists get only alias, type and ui_module.
    static QByteArray attribute(const Param &p)
    {
        QByteArray a = "alias='" + p.name + "' type='" + p.type + "'";
        if (p.type == "struct" || p.type == "struct_list")
            return a + " ui_module='" + p.uiModule + "'";
        a += " size='[" + QByteArray::number(p.rows) + ',' + QByteArray::number(p.cols) + "]'";
        if (p.dynamic)
            a += " dynamic='[1]'";
        if (p.type == "enum")
            return a + " enum_def='" + p.enumType + "' default='[" + enumerators(p.enumType).first() + "]'"
                   + " ui_module='" + p.uiModule + "'";
        if (p.type != "string" && p.type != "bool")
            a += " range='[" + QByteArray::number(p.lo, 'g', 12) + ',' + QByteArray::number(p.hi, 'g', 12) + "]'"
                 + " digit='[" + QByteArray::number(p.digits) + "]'";
        return a + " ui_module='" + p.uiModule + "'";
    }

    const Options &mOptions;
    Kind mKind;
};

// Takes ownership of doc and deletes it; if printing yields no text, the result is empty.
QByteArray print(cJSON *doc)
{
    char *text = cJSON_Print(doc);
    QByteArray out(text ? text : "");
    cJSON_free(text);
    cJSON_Delete(doc);
    return out;
}

QByteArray build(const Options &o, Kind kind)
{
    Writer writer(o, kind);
    cJSON *doc = cJSON_CreateObject();
    // Only the UI description gets "@enum", added first, with each enumerator mapped to its index,
    // e.g. FilterType: GAUSS 0, BILATERAL 1, GUIDED 2.
    if (kind == Kind::Ui) {
        cJSON *enums = cJSON_AddObjectToObject(doc, "@enum");
        for (const EnumType &t : enumTypes()) {
            cJSON *type = cJSON_AddObjectToObject(enums, t.name);
            for (int i = 0; i < t.names.size(); ++i)
                cJSON_AddNumberToObject(type, t.names.at(i).constData(), i);
        }
    }
    // The single main_scene entry and single sub_scene entry are the ones scenePath() points to.
    cJSON *mainScene = cJSON_AddArrayToObject(doc, "main_scene");
    cJSON *main = cJSON_CreateObject();
    cJSON_AddItemToArray(mainScene, main);
    cJSON_AddStringToObject(main, "name", "normal");
    cJSON *subScenes = cJSON_AddArrayToObject(main, "sub_scene");
    cJSON *sub = cJSON_CreateObject();
    cJSON_AddItemToArray(subScenes, sub);
    cJSON_AddStringToObject(sub, "name", "day");
    cJSON *scene = cJSON_AddObjectToObject(sub, "scene_isp21");
    // An empty base path makes module paths start with "/<module>".
    for (const Param &module : sceneModules(o))
        writer.add(scene, module, "", 0);
    if (o.singleArray)
        return print(doc);

    // The section name prefixes the path, so a member here hashes differently from a scene member
    // with the same name.
    auto part = [&](cJSON *into, const char *name, const QList<Param> &members) {
        for (const Param &m : members)
            writer.add(into, m, QByteArray("/") + name, 0);
    };
    part(cJSON_AddObjectToObject(doc, "sensor_calib"), "sensor_calib", sensorCalib());
    part(cJSON_AddObjectToObject(doc, "module_calib"), "module_calib", moduleCalib());
    // uapi is an array holding one object; the other sections are plain objects.
    cJSON *uapiItems = cJSON_AddArrayToObject(doc, "uapi");
    cJSON *uapiItem = cJSON_CreateObject();
    cJSON_AddItemToArray(uapiItems, uapiItem);
    part(uapiItem, "uapi", uapi());
    part(cJSON_AddObjectToObject(doc, "sys_static_cfg"), "sys_static_cfg", sysStaticCfg());
    return print(doc);
}

} // namespace

QByteArray uiDescription(const Options &options)
{
    return build(options, Kind::Ui);
}

QByteArray iqFile(const Options &options)
{
    return build(options, Kind::Iq);
}

// Index 0 at both levels, because build creates exactly one main scene and one sub scene.
QString scenePath()
{
    return QStringLiteral("/main_scene/0/sub_scene/0");
}

} // namespace SyntheticDocuments
