#!/usr/bin/env python3
"""Writes the runtime documents in config/: the two UI descriptions, the sample IQ
files, the default IQ file used as template by the IQ file generator and the sensor
list.

Every document is made from one description of the parameters below, so that the UI
descriptions, the IQ files and the sensor list always agree on members, types and
sizes. The output is deterministic: running the script twice gives the same bytes.

    scripts/make-config-docs.py            # writes into config/ of this repository
    scripts/make-config-docs.py OUTDIR     # writes into OUTDIR instead

Python 3 standard library only.
"""

import math
import os
import random
import sys

# ---------------------------------------------------------------------------------
# Parameter nodes. A Struct or List member carries an attribute string in the UI
# description; a Plain member does not (length companions and similar).


class Leaf:
    def __init__(self, type_, value, alias, size=None, rng=None, digit=None,
                 dynamic=None, hide=False, enum=None, ui_module=None, param=None):
        self.type = type_
        self.value = value
        self.alias = alias
        self.size = size          # (rows, cols), "dynamic" or None (from the value)
        self.rng = rng
        self.digit = digit
        self.dynamic = dynamic    # 1: columns follow the data, 2: rows follow the data
        self.hide = hide
        self.enum = enum          # enumeration type name
        self.ui_module = ui_module
        self.param = param        # ui_module_param

    def attr(self):
        parts = ["alias='%s'" % self.alias, "type='%s'" % self.type]
        if self.size == "dynamic":
            parts.append("size='dynamic'")
        else:
            rows, cols = self.size if self.size else inferred_size(self.value)
            parts.append("size='[%d,%d]'" % (rows, cols))
        if self.dynamic:
            parts.append("dynamic='[%d]'" % self.dynamic)
        if self.type == "enum":
            parts.append("enum_def='%s'" % self.enum)
            parts.append("default='[%s]'" % ", ".join(name for name, _ in ENUMS[self.enum]))
        elif self.type not in ("bool", "string"):
            lo, hi = self.rng if self.rng else DEFAULT_RANGES[self.type]
            parts.append("range='[%s,%s]'" % (number_text(lo), number_text(hi)))
            digit = self.digit if self.digit is not None else (3 if self.type.startswith("f") else 0)
            parts.append("digit='[%d]'" % digit)
        if self.hide:
            parts.append("hide='[1]'")
        if self.ui_module:
            parts.append("ui_module='%s'" % self.ui_module)
        if self.param:
            parts.append("ui_module_param='%s'" % self.param)
        return " ".join(parts)


class Struct:
    def __init__(self, alias, members, ui_module="normal_ui_style", hide=False):
        self.alias = alias
        self.members = members    # list of (name, node)
        self.ui_module = ui_module
        self.hide = hide

    def attr(self):
        text = "alias='%s' type='struct' size='[1,1]' ui_module='%s'" % (self.alias, self.ui_module)
        return text + (" hide='[1]'" if self.hide else "")


class List:
    def __init__(self, alias, items, ui_module="normal_ui_style"):
        assert items, alias
        self.alias = alias
        self.items = items        # list of member lists; item 0 is the template
        self.ui_module = ui_module

    def attr(self):
        return "alias='%s' type='struct_list' size='[1,1]' ui_module='%s'" % (self.alias, self.ui_module)


class Plain:
    def __init__(self, value):
        self.value = value


DEFAULT_RANGES = {
    "u8": (0, 255), "u16": (0, 65535), "u32": (0, 4294967295),
    "s8": (-128, 127), "s16": (-32768, 32767), "s32": (-2147483648, 2147483647),
    "f32": (-65535, 65535), "f64": (-1e9, 1e9),
}


def inferred_size(value):
    if not isinstance(value, list):
        return 1, 1
    if value and isinstance(value[0], list):
        return len(value), len(value[0])
    return 1, len(value)


def number_text(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, int):
        return str(v)
    if v == int(v) and abs(v) < 1e15:
        return str(int(v))
    return repr(float(v))


# Shorthands for the member lists below.
def u8(v, alias, **kw): return Leaf("u8", v, alias, **kw)
def u16(v, alias, **kw): return Leaf("u16", v, alias, **kw)
def u32(v, alias, **kw): return Leaf("u32", v, alias, **kw)
def s8(v, alias, **kw): return Leaf("s8", v, alias, **kw)
def s16(v, alias, **kw): return Leaf("s16", v, alias, **kw)
def s32(v, alias, **kw): return Leaf("s32", v, alias, **kw)
def f32(v, alias, **kw): return Leaf("f32", v, alias, **kw)
def f64(v, alias, **kw): return Leaf("f64", v, alias, **kw)
def boolean(v, alias, **kw): return Leaf("bool", v, alias, **kw)
def text(v, alias, **kw): return Leaf("string", v, alias, **kw)
def enum(v, type_, alias, **kw):
    assert v in [name for name, _ in ENUMS[type_]], (v, type_)
    return Leaf("enum", v, alias, enum=type_, **kw)


# ---------------------------------------------------------------------------------
# Enumerations of the "@enum" table. Enumerator names are unique over all types.

ENUMS = {
    "AeOpType": [("AE_OP_AUTO", 0), ("AE_OP_MANUAL", 1)],
    "AeHistStatsMode": [("AE_HIST_Y", 0), ("AE_HIST_R", 1), ("AE_HIST_G", 2), ("AE_HIST_B", 3)],
    "AeStrategyMode": [("AE_STRATEGY_LOWNOISE", 0), ("AE_STRATEGY_HIGHLIGHT", 1)],
    "AwbOpType": [("AWB_OP_AUTO", 0), ("AWB_OP_MANUAL", 1)],
    "AwbDownScaleMode": [("CALIB_AWB_DS_4X4", 0), ("CALIB_AWB_DS_8X8", 1)],
    "AwbBlkStatMode": [("CALIB_AWB_BLK_STAT_MODE_ALL_V201", 0), ("CALIB_AWB_BLK_STAT_MODE_REALWP_V201", 1)],
    "AwbHdrFrameChooseMode": [("CALIB_AWB_HDR_FRAME_CHOOSE_MODE_MANUAL", 0),
                              ("CALIB_AWB_HDR_FRAME_CHOOSE_MODE_AUTO", 1)],
    "AwbWindowCfg": [("CALIB_AWB_WINDOW_CFG_AUTO", 0), ("CALIB_AWB_WINDOW_CFG_FIXED", 1)],
    "AwbDoorType": [("CALIB_AWB_DOOR_TYPE_INDOOR", 1), ("CALIB_AWB_DOOR_TYPE_AMBIGUITY", 2),
                    ("CALIB_AWB_DOOR_TYPE_OUTDOOR", 3)],
    "AwbExtraRangeDomain": [("CALIB_AWB_EXTRA_RANGE_DOMAIN_UV", 0), ("CALIB_AWB_EXTRA_RANGE_DOMAIN_XY", 1)],
    "AwbExtraRangeMode": [("CALIB_AWB_EXCLUDE_WP_MODE", 1), ("CALIB_AWB_EXTTRA_LIGHT_SOURCES_MODE", 3)],
    "GammaSegType": [("GAMMATYPE_LOG", 0), ("GAMMATYPE_EQU", 1)],
    "CisGainMode": [("GAIN_MODE_LINEAR", 0), ("GAIN_MODE_DB", 1)],
    "DcgOpType": [("DCG_OP_AUTO", 0), ("DCG_OP_MANUAL", 1)],
    "WorkMode": [("WORK_MODE_NORMAL", 0), ("WORK_MODE_HDR2", 1), ("WORK_MODE_HDR3", 2)],
}

# ---------------------------------------------------------------------------------
# Shared tables.

ISO13 = [50 * 2 ** k for k in range(13)]
ISO9 = ISO13[:9]
CURVE_KNOTS = [0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64, 80, 96,
               112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640, 768, 896, 1024, 1280, 1536,
               1792, 2048, 2560, 3072, 3584, 4096]
assert len(CURVE_KNOTS) == 45

# Light sources: standard gains R, Gr, Gb, B and where their white points lie.
LIGHTS = {
    "A":    {"gain": [1.152, 1.0, 1.0, 2.468], "door": "CALIB_AWB_DOOR_TYPE_INDOOR", "uv": (118, 96), "xy": (-1.9, 0.45)},
    "CWF":  {"gain": [1.553, 1.0, 1.0, 2.046], "door": "CALIB_AWB_DOOR_TYPE_INDOOR", "uv": (112, 122), "xy": (-0.6, -0.55)},
    "D50":  {"gain": [1.742, 1.0, 1.0, 1.664], "door": "CALIB_AWB_DOOR_TYPE_AMBIGUITY", "uv": (126, 128), "xy": (0.15, 0.1)},
    "D65":  {"gain": [1.947, 1.0, 1.0, 1.452], "door": "CALIB_AWB_DOOR_TYPE_OUTDOOR", "uv": (134, 136), "xy": (0.85, -0.05)},
    "D75":  {"gain": [2.051, 1.0, 1.0, 1.351], "door": "CALIB_AWB_DOOR_TYPE_OUTDOOR", "uv": (138, 140), "xy": (1.2, -0.15)},
    "HZ":   {"gain": [1.004, 1.0, 1.0, 2.803], "door": "CALIB_AWB_DOOR_TYPE_INDOOR", "uv": (112, 88), "xy": (-2.6, 0.6)},
    "TL84": {"gain": [1.497, 1.0, 1.0, 1.951], "door": "CALIB_AWB_DOOR_TYPE_INDOOR", "uv": (114, 116), "xy": (-0.95, -0.35)},
}
AWB_LIGHTS = ["A", "CWF", "D50", "D65", "D75", "HZ", "TL84"]
LSC_LIGHTS = ["A", "CWF", "D50", "D65", "D75", "TL84"]   # plus "GRAY": 7 light sources
LSC_VIGNETTING = [100, 70, 50]
CCM_LIGHTS = ["A", "CWF", "D50", "D65", "TL84"]
CCM_SATURATIONS = [100, 74]

SENSORS = {
    "zs2210": {"width": 1920, "height": 1080, "gain_rows": 4, "gain_mode": "GAIN_MODE_LINEAR",
               "min_fps": 5.0, "dcg": True, "lsc_res": [(1920, 1080), (1280, 720), (960, 540), (640, 360)]},
    "zs5120": {"width": 2592, "height": 1944, "gain_rows": 2, "gain_mode": "GAIN_MODE_LINEAR",
               "min_fps": 3.0, "dcg": False, "lsc_res": [(2592, 1944), (1920, 1080), (1296, 972), (640, 480)]},
    "zs8000": {"width": 3840, "height": 2160, "gain_rows": 3, "gain_mode": "GAIN_MODE_DB",
               "min_fps": 2.0, "dcg": True, "lsc_res": [(3840, 2160), (1920, 1080)]},
    "zs1310": {"width": 1280, "height": 960, "gain_rows": 1, "gain_mode": "GAIN_MODE_LINEAR",
               "min_fps": 10.0, "dcg": False, "lsc_res": [(1280, 960), (640, 480)]},
}
SENSOR_ORDER = ["zs2210", "zs5120", "zs8000", "zs1310"]

# Scenes of the sample IQ files: (main scene, sub-scene, variant).
SAMPLE_SCENES = [("normal", "day", 0), ("normal", "night", 1), ("hdr", "day", 2)]


class Context:
    """What one generated scene depends on."""

    def __init__(self, platform, sensor, variant=0, default=False):
        self.platform = platform      # "isp20" or "isp21"
        self.sensor = sensor
        self.variant = variant        # 0 day, 1 night, 2 hdr
        self.default = default        # the plain template of the IQ file generator
        self.rand = random.Random("%s-%s-%d-%d" % (platform, sensor, variant, default))

    def jitter(self, value, spread, ndigits=3):
        return round(value + self.rand.uniform(-spread, spread), ndigits)


def r3(v):
    return round(v, 3)


def r4(v):
    return round(v, 4)


def sector_sizes(size):
    """The first 8 of the 16 lens-shading sector sizes of one image dimension."""
    pos = [0] + [(i * size) // 16 - 1 for i in range(1, 17)]
    sizes = [pos[k + 1] - pos[k] for k in range(16)]
    sizes[0] += 1
    return sizes[:8]


# ---------------------------------------------------------------------------------
# Scene modules.

def ae_calib(ctx):
    grid = []
    for r in range(15):
        row = []
        for c in range(15):
            d = math.hypot(r - 7, c - 7)
            row.append(max(1, int(round(16 - 1.9 * d))))
        grid.append(row)
    night = ctx.variant == 1
    return Struct("AE", [
        ("CommCtrl", Struct("CommCtrl", [
            ("Enable", boolean(True, "Enable")),
            ("AecRunInterval", u8(0, "RunInterval", rng=(0, 255))),
            ("AecOpType", enum("AE_OP_AUTO", "AeOpType", "OpType")),
            ("HistStatsMode", enum("AE_HIST_Y", "AeHistStatsMode", "HistStatsMode")),
            ("AecGridWeight", u8(grid, "GridWeight", rng=(0, 32))),
            ("AecSpeed", Struct("Speed", [
                ("DampOver", f32(0.15, "DampOver", rng=(0, 1))),
                ("DampUnder", f32(0.45, "DampUnder", rng=(0, 1))),
                ("DampDark2Bright", f32(0.4, "DampDark2Bright", rng=(0, 1))),
                ("DampBright2Dark", f32(0.3, "DampBright2Dark", rng=(0, 1))),
            ])),
            ("AecDelayFrmNum", Struct("DelayFrames", [
                ("BlackDelay", u8(2, "BlackDelay", rng=(0, 255))),
                ("WhiteDelay", u8(2, "WhiteDelay", rng=(0, 255))),
            ])),
            ("AecFrameRateMode", Struct("FrameRateMode", [
                ("isFpsFix", boolean(0, "FixFps")),
                ("FpsValue", f32(25.0, "FpsValue", rng=(1, 120), digit=1)),
            ])),
            ("AecEnvLvCalib", Struct("EnvLvCalib", [
                ("CalibFNumber", f32(1.6, "CalibFNumber", rng=(0.5, 32), digit=2)),
                ("CurveCoeff", f32([0.0273, 0.9464], "CurveCoeff", rng=(-10, 10), digit=4)),
            ])),
        ])),
        ("LinearAeCtrl", Struct("LinearAeCtrl", [
            ("RawStatsEn", boolean(True, "RawStatsEn")),
            ("SetPoint", f32(40.0 if not night else 32.0, "SetPoint", rng=(0, 255), digit=1)),
            ("NightSetPoint", f32(28.0, "NightSetPoint", rng=(0, 255), digit=1)),
            ("ToleranceIn", f32(10.0, "ToleranceIn", rng=(0, 100), digit=1)),
            ("ToleranceOut", f32(15.0, "ToleranceOut", rng=(0, 100), digit=1)),
            ("Evbias", s16(0 if ctx.variant != 2 else -100, "EvBias", rng=(-500, 500))),
            ("StrategyMode", enum("AE_STRATEGY_LOWNOISE", "AeStrategyMode", "StrategyMode")),
            ("InitExp", Struct("InitExposure", [
                ("InitTimeValue", f32(0.01, "InitTime", rng=(0, 1), digit=4)),
                ("InitGainValue", f32(1.0, "InitGain", rng=(1, 256), digit=2)),
            ])),
        ])),
    ])


def ablc_calib(ctx):
    def channel(offset):
        if ctx.default:
            return [64.0] * 13
        return [r3(64.0 + offset + 0.35 * k * k / 12 + (0.5 if ctx.variant == 1 else 0)) for k in range(13)]
    dyn = dict(dynamic=1, rng=(0, 4095), digit=1)
    return Struct("BLC", [
        ("enable", boolean(True, "Enable")),
        ("BlcTuningPara", Struct("BlcTuningPara", [
            ("enable", boolean(1, "Enable")),
            ("BLC_Data", Struct("BLC_Data", [
                ("ISO", f32([float(i) for i in ISO13], "ISO", dynamic=1, rng=(50, 204800), digit=0)),
                ("R_Channel", f32(channel(0.2), "R_Channel", **dyn)),
                ("Gr_Channel", f32(channel(0.0), "Gr_Channel", **dyn)),
                ("Gb_Channel", f32(channel(0.1), "Gb_Channel", **dyn)),
                ("B_Channel", f32(channel(0.4), "B_Channel", **dyn)),
            ], ui_module="array_table_ui")),
        ])),
    ])


def adpcc_calib(ctx):
    return Struct("DPCC", [
        ("DpccTuningPara", Struct("DpccTuningPara", [
            ("Enable", boolean(True, "Enable")),
            ("Fast_Mode", Struct("FastMode", [
                ("Fast_mode_en", boolean(0, "Enable")),
                ("fast_mode_single_en", boolean(1, "SingleEnable")),
                ("fast_mode_single_level", u8([1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6], "SingleLevel", rng=(1, 10))),
            ])),
            ("Expert_Mode", Struct("ExpertMode", [
                ("stage1_Enable", boolean(1, "Stage1Enable")),
                ("grayscale_mode", boolean(0, "GrayscaleMode")),
                ("dpcc_out_sel", u8(1, "OutSelect", rng=(0, 1))),
                ("SetEnable", Struct("SetEnable", [
                    ("ISO", u32(list(ISO13), "ISO", rng=(50, 204800))),
                    ("fix_set", u8([1] * 13, "FixSet", rng=(0, 1))),
                    ("set1", u8([1] * 13, "Set1", rng=(0, 1))),
                    ("set2", u8([0] * 6 + [1] * 7, "Set2", rng=(0, 1))),
                    ("set3", u8([0] * 9 + [1] * 4, "Set3", rng=(0, 1))),
                ], ui_module="array_table_ui")),
            ])),
        ])),
    ])


def lsc_plane(ctx, width, height, light, channel, vignetting):
    """One 17 x 17 gain table, row by row, 1024 = gain 1.0."""
    if ctx.default or vignetting == 0:
        return [1024] * 289
    strength = {"A": 1.25, "CWF": 1.05, "D50": 1.0, "D65": 0.97, "D75": 0.95, "HZ": 1.3, "TL84": 1.08}[light]
    chan = {0: 1.18, 1: 1.0, 2: 1.01, 3: 0.9}[channel]
    falloff = 1.05 * strength * chan
    aspect = height / width
    rnd = random.Random("%s-%d-%d-%s-%d" % (ctx.sensor, width, height, light, channel))
    out = []
    for r in range(17):
        for c in range(17):
            x = (c - 8) / 8.0
            y = (r - 8) / 8.0 * aspect
            r2 = (x * x + y * y) / (1 + aspect * aspect)
            gain = 1 + falloff * r2 + 0.35 * falloff * r2 * r2
            gain = 1 + (gain - 1) * vignetting / 100.0
            out.append(int(round(1024 * gain + rnd.uniform(-3, 3))))
    return out


def lsc_v2(ctx):
    res = SENSORS[ctx.sensor]["lsc_res"]
    if ctx.default:
        res = res[:1]
    resolutions = [[
        ("name", text("%dx%d" % wh, "Name")),
        ("lsc_sect_size_x", u16(sector_sizes(wh[0]), "SectSizeX", rng=(0, 1024))),
        ("lsc_sect_size_y", u16(sector_sizes(wh[1]), "SectSizeY", rng=(0, 1024))),
    ] for wh in res]

    lights = ["A"] if ctx.default else LSC_LIGHTS
    vigs = [100] if ctx.default else LSC_VIGNETTING
    # The grey light comes first: it names one table, the others one per vignetting, and
    # a loaded list entry starts as a copy of entry 0, whose nested "tableUsed" list a
    # shorter one of a later entry would not shorten.
    illuminants = []
    for name in ["GRAY"] + lights:
        gray = name == "GRAY"
        g = LIGHTS[name]["gain"] if not gray else [1.0, 1.0, 1.0, 1.0]
        used = ["%s_%d" % (name, v) for v in ([0] if gray else vigs)]
        illuminants.append([
            ("usedForCase", u8(2 if gray else 0, "UsedForCase", rng=(0, 3))),
            ("name", text(name, "Name")),
            ("wbGain", f32([r3(g[0] / g[1]), r3(g[3] / g[2])], "WbGain", dynamic=1, rng=(0, 8))),
            ("tableUsed", List("TableUsed", [[("name", text(t, "Name"))] for t in used])),
            ("gains", f32([1.0, 2.0, 4.0, 8.0], "Gains", rng=(1, 256), digit=1)),
            ("vig", f32([100.0, 100.0, 90.0, 70.0] if not gray else [90.0, 60.0, 25.0, 0.0], "Vignetting", rng=(0, 100), digit=1)),
        ])

    tables = []
    for (w, h) in res:
        for name in lights + ["GRAY"]:
            for v in ([0] if name == "GRAY" else vigs):
                planes = [lsc_plane(ctx, w, h, name, ch, v) for ch in range(4)]
                tables.append([
                    ("name", text("%dx%d_%s_%d" % (w, h, name, v), "Name")),
                    ("resolution", text("%dx%d" % (w, h), "Resolution")),
                    ("illumination", text(name, "Illumination")),
                    ("vignetting", f32(float(v), "Vignetting", rng=(0, 100), digit=1)),
                    ("lsc_samples_red", Struct("SamplesRed", [("uCoeff", u16(planes[0], "uCoeff", size=(17, 17), rng=(0, 8191)))])),
                    ("lsc_samples_greenR", Struct("SamplesGreenR", [("uCoeff", u16(planes[1], "uCoeff", size=(17, 17), rng=(0, 8191)))])),
                    ("lsc_samples_greenB", Struct("SamplesGreenB", [("uCoeff", u16(planes[2], "uCoeff", size=(17, 17), rng=(0, 8191)))])),
                    ("lsc_samples_blue", Struct("SamplesBlue", [("uCoeff", u16(planes[3], "uCoeff", size=(17, 17), rng=(0, 8191)))])),
                ])
    return Struct("LSC", [
        ("common", Struct("Common", [
            ("enable", boolean(True, "Enable")),
            ("resolutionAll", List("Resolutions", resolutions)),
        ])),
        ("alscCoef", Struct("AlscCoef", [
            ("damp_enable", boolean(1, "DampEnable")),
            ("illAll", List("Illuminants", illuminants)),
        ])),
        ("tbl", Struct("Tables", [
            ("tableAll", List("Tables", tables)),
        ])),
    ])


def light_source(ctx, name):
    l = LIGHTS[name]
    u0, v0 = l["uv"]
    x0, y0 = l["xy"]
    g = l["gain"]
    return [
        ("name", text(name, "Name")),
        ("doorType", enum(l["door"], "AwbDoorType", "DoorType")),
        ("standardGainValue", f32([r4(x) for x in g], "StandardGain", rng=(0, 8), digit=4)),
        ("uvRegion", Struct("UvRegion", [
            ("u", f32([u0 - 12.0, u0 + 9.0, u0 + 13.0, u0 - 8.0], "U", rng=(0, 255), digit=1)),
            ("v", f32([v0 - 10.0, v0 - 7.0, v0 + 11.0, v0 + 9.0], "V", rng=(0, 255), digit=1)),
        ])),
        ("xyRegion", Struct("XyRegion", [
            ("normal", f32([r3(x0 - 0.35), r3(x0 + 0.35), r3(y0 + 0.2), r3(y0 - 0.2)], "Normal", rng=(-8, 8))),
            ("big", f32([r3(x0 - 0.6), r3(x0 + 0.6), r3(y0 + 0.35), r3(y0 - 0.35)], "Big", rng=(-8, 8))),
        ])),
        ("rtYuvRegion", Struct("YuvRegion", [
            ("thcurve_u", f32([8.0, 16.0, 32.0, 64.0, 96.0, 128.0], "ThCurveU", rng=(0, 255), digit=1)),
            ("thcure_th", f32([4.0, 6.0, 8.0, 10.0, 12.0, 14.0], "ThCurveTh", rng=(0, 255), digit=1)),
            ("lineVector", f32([r3(u0 / 255.0), r3(v0 / 255.0), 0.5, 0.704, -0.092, 0.704], "LineVector", rng=(-2, 2))),
            ("disP1P2", u8(12, "DistP1P2", rng=(0, 255))),
        ])),
        ("defaultDayGainLow", f32([r4(g[0] * 0.98), 1.0, 1.0, r4(g[3] * 1.02)], "DayGainLow", rng=(0, 8), digit=4)),
        ("defaultDayGainHigh", f32([r4(g[0] * 1.02), 1.0, 1.0, r4(g[3] * 0.98)], "DayGainHigh", rng=(0, 8), digit=4)),
    ]


def wb_v21(ctx):
    lights = [light_source(ctx, n) for n in AWB_LIGHTS]
    extra = []
    for k in range(7):
        active = k < 2
        extra.append([
            ("domain", enum("CALIB_AWB_EXTRA_RANGE_DOMAIN_UV" if k != 1 else "CALIB_AWB_EXTRA_RANGE_DOMAIN_XY",
                            "AwbExtraRangeDomain", "Domain")),
            ("mode", enum("CALIB_AWB_EXCLUDE_WP_MODE", "AwbExtraRangeMode", "Mode")),
            ("region", s32([[40, 60, 180, 150], [-1024, -512, 512, 256]][k] if active else [0, 0, 0, 0],
                           "Region", rng=(-8192, 8192))),
        ])
    ratio_sets = []
    for lv in (256.0, 8192.0):
        ratio_sets.append([
            ("LvValue", f32(lv, "LvValue", rng=(0, 255 * 1024), digit=0)),
            ("ratioSet", List("RatioSet", [[
                ("ratioValue", f32(rv, "RatioValue", rng=(0, 1))),
                ("weight", f32([1.0, 1.0, 1.0, 1.0, 1.0, 0.8, 0.6, 0.4, 0.2] if lv > 1000 and rv > 0 else [1.0] * 9,
                               "Weight", rng=(0, 1))),
            ] for rv in (0.0, 0.01, 0.1)])),
        ])
    blk = []
    for r in range(15):
        for c in range(15):
            blk.append(max(1, 63 - int(round(5.5 * math.hypot(r - 7, c - 7)))))
    color_blocks = [[
        ("index", u16(i, "Index", rng=(0, 65535))),
        ("meanC", f32(mc, "MeanC", rng=(0, 255), digit=2)),
        ("meanH", f32(mh, "MeanH", rng=(-180, 180), digit=2)),
    ] for i, mc, mh in ((3, 22.5, 118.0), (7, 31.25, -42.5), (12, 18.0, 76.25))]
    estimation = [[
        ("name", text(n, "Name")),
        ("RGain", f32(r4(LIGHTS[n]["gain"][0]), "RGain", rng=(0, 8), digit=4)),
        ("BGain", f32(r4(LIGHTS[n]["gain"][3]), "BGain", rng=(0, 8), digit=4)),
    ] for n in ("A", "D65")]
    yuv_det = ["A", "CWF", "D50", "D65", "HZ", "TL84"]
    night = ctx.variant == 1
    return Struct("AWB", [
        ("autoPara", Struct("autoPara", [
            ("lscBypassEnable", boolean(False, "LscBypass")),
            ("uvDetectionEnable", boolean(True, "UvDetection")),
            ("xyDetectionEnable", boolean(True, "XyDetection")),
            ("yuvDetectionEnable", boolean(True, "YuvDetection")),
            ("lsUsedForYuvDet", text(yuv_det, "LightsForYuvDet", size="dynamic")),
            ("lsUsedForYuvDet_len", Plain(len(yuv_det))),
            ("downScaleMode", enum("CALIB_AWB_DS_8X8", "AwbDownScaleMode", "DownScaleMode")),
            ("blkMeasureMode", enum("CALIB_AWB_BLK_STAT_MODE_ALL_V201", "AwbBlkStatMode", "BlkMeasureMode")),
            ("mainWindow", Struct("MainWindow", [
                ("mode", enum("CALIB_AWB_WINDOW_CFG_AUTO", "AwbWindowCfg", "Mode")),
                ("window", f32([0.0, 0.0, 1.0, 1.0], "Window", rng=(0, 1))),
            ])),
            ("limitRange", Struct("LimitRange", [
                ("lumaValue", f32([0.0, 255.0], "LumaValue", dynamic=1, rng=(0, 255), digit=0)),
                ("maxR", u16([230, 230], "MaxR", dynamic=1, rng=(0, 255))),
                ("minR", u16([3, 3], "MinR", dynamic=1, rng=(0, 255))),
                ("maxG", u16([230, 230], "MaxG", dynamic=1, rng=(0, 255))),
                ("minG", u16([3, 3], "MinG", dynamic=1, rng=(0, 255))),
                ("maxB", u16([230, 230], "MaxB", dynamic=1, rng=(0, 255))),
                ("minB", u16([3, 3], "MinB", dynamic=1, rng=(0, 255))),
                ("maxY", u16([242, 242], "MaxY", dynamic=1, rng=(0, 255))),
                ("minY", u16([16, 16], "MinY", dynamic=1, rng=(0, 255))),
            ])),
            ("rgb2TcsPara", Struct("Rgb2TcsPara", [
                ("pseudoLuminanceWeight", f32([0.333, 0.333, 0.333], "PseudoLumaWeight", rng=(0, 1))),
                ("rotationMat", f32([-0.6836, -0.0148, 0.6984, 0.3919, -0.7998, 0.4079, 0.0, 0.0, 1.0],
                                    "RotationMat", size=(3, 3), rng=(-2, 2), digit=4)),
            ])),
            ("rgb2RotationYuvMat", f32([[0.0625, 0.125, 0.0625, 0.0], [-0.0332, -0.0664, 0.1289, 128.0],
                                        [0.1289, -0.0996, -0.0293, 128.0], [0.0, 0.0, 0.0, 1.0]],
                                       "Rgb2RotationYuvMat", rng=(-256, 256), digit=4)),
            ("lightSources", List("LightSources", lights)),
            ("extraWpRange", List("ExtraWpRange", extra)),
            ("wpDiffLumaWeight", Struct("WpDiffLumaWeight", [
                ("enable", boolean(True, "Enable")),
                ("wpDiffWeiEnableTh", Struct("EnableTh", [
                    ("wpDiffWeiNoTh", f32(0.004, "NoTh", rng=(0, 1), digit=4)),
                    ("wpDiffWeiLvValueTh", u32(64, "LvValueTh", rng=(0, 255 * 1024))),
                ])),
                ("wpDiffwei_y", u8([0, 16, 32, 64, 96, 128, 192, 224, 240], "WeightY", rng=(0, 255))),
                ("perfectBin", u8([0, 0, 0, 1, 1, 1, 1, 1], "PerfectBin", rng=(0, 1))),
                ("wpDiffWeightLvSet", List("LvSet", ratio_sets)),
            ])),
            ("wpDiffBlkWeiEnable", boolean(False, "BlkWeightEnable")),
            ("wpDiffBlkWeight", u16(blk, "BlkWeight", size=(15, 15), rng=(0, 63))),
            ("blkStatisticsEnable", boolean(True, "BlkStatistics")),
            ("hdrPara", Struct("HdrPara", [
                ("frameChooseMode", enum("CALIB_AWB_HDR_FRAME_CHOOSE_MODE_MANUAL", "AwbHdrFrameChooseMode", "FrameChooseMode")),
                ("frameChoose", u8(1, "FrameChoose", rng=(0, 2))),
            ], hide=True)),
        ])),
        ("autoExtPara", Struct("autoExtPara", [
            ("lightSourceForFirstFrame", text("D50", "FirstFrameLight")),
            ("wbGainClip", Struct("GainClip", [
                ("enable", boolean(True, "Enable")),
                ("cct", f32([2000.0, 2800.0, 4000.0, 5000.0, 6500.0, 7500.0], "Cct", dynamic=1, rng=(1000, 15000), digit=0)),
                ("cri_bound_up", f32([0.021, 0.033, 0.042, 0.046, 0.053, 0.058], "CriBoundUp", dynamic=1, rng=(-1, 1), digit=4)),
                ("cri_bound_low", f32([0.015, 0.024, 0.031, 0.035, 0.040, 0.044], "CriBoundLow", dynamic=1, rng=(-1, 1), digit=4)),
            ])),
            ("wbGainDaylightClip", Struct("DaylightClip", [
                ("enable", boolean(False, "Enable")),
                ("outdoor_cct_min", f32(5000.0, "OutdoorCctMin", rng=(1000, 15000), digit=0)),
            ])),
            ("defaultNightGain", f32([1.5, 1.0, 1.0, 1.6] if night else [1.7, 1.0, 1.0, 1.6], "NightGain", rng=(0, 8), digit=4)),
            ("chrAdpttAdj", Struct("ChromaticAdaptation", [
                ("enable", boolean(False, "Enable")),
                ("laCalcFactor", f32(40.0, "LaFactor", rng=(0, 100), digit=1)),
                ("targetGain", f32([1.0, 1.0, 1.0, 1.0], "TargetGain", rng=(0, 8), digit=4)),
            ])),
            ("singleColorProces", Struct("SingleColor", [
                ("enable", boolean(True, "Enable")),
                ("colorBlock", List("ColorBlocks", color_blocks)),
                ("lsUsedForEstimation", List("EstimationLights", estimation)),
                ("alpha", f32(0.9, "Alpha", rng=(0, 1))),
            ])),
            ("lineRgBg", f32([0.7526, -0.6585, -0.5064], "LineRgBg", rng=(-10000, 10000), digit=4)),
            ("lineRgProjCCT", f32([0.0002, -1.0, -2613.0], "LineRgProjCCT", rng=(-10000, 10000), digit=4)),
        ])),
    ])


def wb_v20(ctx):
    lights = [[
        ("name", text(n, "Name")),
        ("doorType", enum(LIGHTS[n]["door"], "AwbDoorType", "DoorType")),
        ("standardGainValue", f32([r4(x) for x in LIGHTS[n]["gain"]], "StandardGain", rng=(0, 8), digit=4)),
    ] for n in AWB_LIGHTS]
    return Struct("AWB", [
        ("autoPara", Struct("autoPara", [
            ("uvDetectionEnable", boolean(True, "UvDetection")),
            ("lsUsedForYuvDet", text(["A", "D50", "D65", "TL84"], "LightsForYuvDet", size="dynamic")),
            ("mainWindow", Struct("MainWindow", [
                ("mode", enum("CALIB_AWB_WINDOW_CFG_AUTO", "AwbWindowCfg", "Mode")),
                ("window", f32([0.0, 0.0, 1.0, 1.0], "Window", rng=(0, 1))),
            ])),
            ("lightSources", List("LightSources", lights)),
        ])),
    ])


GIC_ARRAYS_V21 = ["min_busy_thre", "min_grad_thr1", "min_grad_thr2", "k_grad1", "k_grad2", "gb_thre",
                  "maxCorV", "maxCorVboth", "dark_thre", "dark_threHi", "k_grad1_dark", "k_grad2_dark",
                  "min_grad_thr_dark1", "min_grad_thr_dark2", "NoiseScale", "NoiseBase", "globalStrength",
                  "diff_clip"]
GIC_BASE = {"min_busy_thre": 160, "min_grad_thr1": 32, "min_grad_thr2": 32, "k_grad1": 5, "k_grad2": 1,
            "gb_thre": 7, "maxCorV": 10, "maxCorVboth": 20, "dark_thre": 120, "dark_threHi": 240,
            "k_grad1_dark": 6, "k_grad2_dark": 1, "min_grad_thr_dark1": 64, "min_grad_thr_dark2": 32,
            "NoiseScale": 1, "NoiseBase": 0, "globalStrength": 1, "diff_clip": 32767}


def gic_module(ctx, arrays, alias):
    data = [("ISO", f32([float(i) for i in ISO9], "ISO", rng=(50, 204800), digit=0))]
    for k, name in enumerate(arrays):
        base = GIC_BASE[name]
        if name in ("globalStrength", "NoiseScale"):
            vals = [1.0] * 9
        elif name == "diff_clip":
            vals = [32767.0] * 9
        else:
            vals = [float(round(base * (1 + 0.1 * i))) for i in range(9)]
        data.append((name, f32(vals, name, rng=(0, 65535), digit=2)))
    extra = [("gr_ration", u8(0, "GrRatio", rng=(0, 3)))] if arrays is GIC_ARRAYS_V21 else [("edge_open", u8(0, "EdgeOpen", rng=(0, 1)))]
    return Struct(alias, [
        ("GicTuningPara", Struct("GicTuningPara", [
            ("enable", boolean(True, "Enable")),
        ] + extra + [
            ("GicData", Struct("GicData", data, ui_module="array_table_ui")),
        ])),
    ])


def debayer(ctx):
    return Struct("Debayer", [
        ("param", Struct("param", [
            ("debayer_en", boolean(1, "Enable")),
            ("debayer_filter1", s8([2, -6, 0, 6, -2], "Filter1", rng=(-128, 127))),
            ("debayer_filter2", s8([2, -4, 4, -4, 2], "Filter2", rng=(-128, 127))),
            ("debayer_gain_offset", u8(4, "GainOffset", rng=(0, 15))),
            ("debayer_offset", u8(1, "Offset", rng=(0, 31))),
            ("debayer_clip_en", u8(1, "ClipEnable", rng=(0, 1))),
            ("debayer_filter_g_en", u8(1, "FilterGEnable", rng=(0, 1))),
            ("debayer_filter_c_en", u8(1, "FilterCEnable", rng=(0, 1))),
            ("debayer_thed0", u8(3, "Threshold0", rng=(0, 15))),
            ("debayer_thed1", u8(6, "Threshold1", rng=(0, 15))),
            ("debayer_dist_scale", u8(8, "DistScale", rng=(0, 15))),
            ("debayer_cnr_strength", u8(5, "CnrStrength", rng=(0, 7))),
            ("debayer_shift_num", u8(2, "ShiftNum", rng=(0, 3))),
            ("array", Struct("ISO table", [
                ("ISO", u32(list(ISO9), "ISO", rng=(50, 204800))),
                ("sharp_strength", u8([4, 4, 4, 3, 3, 2, 2, 1, 1], "SharpStrength", rng=(0, 7))),
                ("debayer_hf_offset", u16([1, 1, 1, 2, 2, 3, 3, 4, 4], "HfOffset", rng=(0, 65535))),
            ], ui_module="array_table_ui")),
        ])),
    ])


CCM_MATRICES = {
    "A":    [[1.4421, -0.2713, -0.1708], [-0.3842, 1.5231, -0.1389], [-0.1967, -0.9123, 2.1090]],
    "CWF":  [[1.7318, -0.5561, -0.1757], [-0.2804, 1.5178, -0.2374], [-0.0463, -0.6893, 1.7356]],
    "D50":  [[1.6712, -0.4901, -0.1811], [-0.2603, 1.5562, -0.2959], [-0.0349, -0.5507, 1.5856]],
    "D65":  [[1.6234, -0.4512, -0.1722], [-0.2811, 1.5238, -0.2427], [-0.0452, -0.5789, 1.6241]],
    "TL84": [[1.5893, -0.4375, -0.1518], [-0.3107, 1.5491, -0.2384], [-0.0802, -0.7234, 1.8036]],
}


def desaturate(m, sat):
    """The matrix moved towards the identity: sat percent of its colour correction."""
    out = []
    for i, row in enumerate(m):
        out.append([r4((v - (1.0 if i == j else 0.0)) * sat / 100.0 + (1.0 if i == j else 0.0))
                    for j, v in enumerate(row)])
    return out


def ccm_calib(ctx):
    lights = ["D65"] if ctx.default else CCM_LIGHTS
    sats = [100] if ctx.default else CCM_SATURATIONS
    illuminants = []
    for name in lights:
        g = LIGHTS[name]["gain"]
        used = ["%s_%d" % (name, s) for s in sats]
        illuminants.append([
            ("name", text(name, "Name")),
            ("awbGain", f32([r4(g[0] / g[1]), r4(g[3] / g[2])], "AwbGain", rng=(0, 8), digit=4)),
            ("minDist", f32(0.05, "MinDist", rng=(0, 1), hide=True)),
            ("matrixUsed", text(used, "MatrixUsed", size="dynamic")),
            ("matrixUsed_len", Plain(len(used))),
            ("gain_sat_curve", Struct("GainSatCurve", [
                ("gains", f32([1.0, 4.0, 8.0, 16.0], "Gains", rng=(1, 256), digit=1)),
                ("sat", f32([100.0, 100.0, 90.0, 50.0], "Saturation", rng=(0, 100), digit=1)),
            ])),
        ])
    matrices = []
    for name in lights:
        for s in sats:
            m = [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]] if ctx.default else desaturate(CCM_MATRICES[name], s)
            matrices.append([
                ("name", text("%s_%d" % (name, s), "Name")),
                ("illumination", text(name, "Illumination")),
                ("saturation", f32(float(s), "Saturation", rng=(0, 100), digit=1)),
                ("ccMatrix", f32(m, "Matrix", rng=(-8, 8), digit=4)),
                ("ccOffsets", f32([0.0, 0.0, 0.0], "Offsets", rng=(-4095, 4095), digit=1)),
            ])
    y_alpha = [min(1.0, r3(0.0625 * i)) for i in range(17)]
    return Struct("CCM", [
        ("control", Struct("Control", [
            ("enable", boolean(True, "Enable")),
            ("wbgain_tolerance", f32(0.1, "WbGainTolerance", rng=(0, 1))),
            ("gain_tolerance", f32(0.2, "GainTolerance", rng=(0, 1))),
        ])),
        ("lumaCCM", Struct("LumaCCM", [
            ("rgb2y_para", f32([38.0, 75.0, 15.0], "Rgb2Y", rng=(0, 128), digit=0)),
            ("low_bound_pos_bit", f32(8.0, "LowBoundPosBit", rng=(0, 12), digit=0)),
            ("y_alpha_curve", f32(y_alpha, "YAlphaCurve", rng=(0, 1))),
            ("gain_alphaScale_curve", Struct("GainAlphaScale", [
                ("gain", f32([1.0, 2.0, 4.0, 8.0, 16.0, 32.0, 64.0, 128.0, 256.0], "Gain", rng=(1, 256), digit=1)),
                ("scale", f32([1.0, 1.0, 1.0, 1.0, 0.9, 0.8, 0.7, 0.6, 0.5], "Scale", rng=(0, 1), digit=2)),
            ])),
        ])),
        ("TuningPara", Struct("TuningPara", [
            ("damp_enable", boolean(1, "DampEnable")),
            ("aCcmCof", List("Illuminants", illuminants)),
            ("matrixAll", List("Matrices", matrices)),
        ])),
    ])


def agamma_calib(ctx):
    coeff = {0: 2.2, 1: 2.0, 2: 2.4}[ctx.variant]
    curve = [min(4095, int(round(4095 * (x / 4096.0) ** (1 / coeff)))) for x in CURVE_KNOTS]
    return Struct("Gamma", [
        ("GammaTuningPara", Struct("GammaTuningPara", [
            ("Gamma_en", boolean(True, "Enable")),
            ("Gamma_out_segnum", enum("GAMMATYPE_LOG", "GammaSegType", "SegmentType")),
            ("Gamma_out_offset", u16(0, "Offset", rng=(0, 4095))),
            ("Gamma_curve", u16(curve, "Curve", rng=(0, 4095), ui_module="curve_table")),
        ])),
    ])


LUMA_POINTS = [0, 256, 512, 768, 1024, 1280, 1536, 1792, 2048, 2304, 2560, 2816, 3072, 3328, 3584, 3840]


def noise_settings(ctx, per_iso):
    """Two sensor-mode settings (lcg, hcg), each with a 13-entry ISO list."""
    out = []
    for snr, mode in (("LSNR", "lcg"), ("HSNR", "hcg")):
        out.append([
            ("SNR_Mode", text(snr, "SnrMode")),
            ("Sensor_Mode", text(mode, "SensorMode", param="index1")),
            ("Calib_ISO", List("CalibISO", [per_iso(iso, mode) for iso in ISO13])),
        ])
    return out


def noise_module(alias, ctx, calib, tuning):
    """A noise module: calibration settings per sensor mode and ISO, tuning settings per
    SNR mode and ISO."""
    return Struct(alias, [
        ("CalibPara", Struct("CalibPara", [
            ("Setting", List("Setting", noise_settings(ctx, calib), ui_module="double_index_list")),
        ])),
        ("TuningPara", Struct("TuningPara", [
            ("enable", boolean(True, "Enable")),
            ("Setting", List("Setting", [[
                ("SNR_Mode", text(snr, "SnrMode")),
                ("Sensor_Mode", text(mode, "SensorMode")),
                ("Tuning_ISO", List("TuningISO", [tuning(iso) for iso in ISO13])),
            ] for snr, mode in (("LSNR", "lcg"), ("HSNR", "hcg"))])),
        ])),
    ])


def bayernr_v2(ctx):
    boost = 1.15 if ctx.variant == 1 else 1.0

    def calib(iso, mode):
        k = math.sqrt(iso / 50.0) * (0.85 if mode == "hcg" else 1.0) * boost
        sigma = [int(round((24 + 0.012 * p) * k)) for p in LUMA_POINTS]
        return [
            ("iso", f32(float(iso), "ISO", rng=(50, 204800), digit=0, param="index2")),
            ("sigma", s32(sigma, "Sigma", rng=(0, 65535))),
            ("lumapoint", s32(list(LUMA_POINTS), "LumaPoint", rng=(0, 4095))),
        ]

    def tuning(iso):
        k = math.log2(iso / 50.0)
        return [
            ("iso", f32(float(iso), "ISO", rng=(50, 204800), digit=0)),
            ("filter_strength", f32(r3(0.3 + 0.1 * k), "FilterStrength", rng=(0, 16))),
            ("spatial_weight", f32(r3(0.5 + 0.05 * k), "SpatialWeight", rng=(0, 1))),
            ("gauss_guide", boolean(1, "GaussGuide")),
        ]

    return noise_module("BayerNR", ctx, calib, tuning)


def ynr_v2(ctx):
    def calib(iso, mode):
        # Sigma over luma on the 12-bit scale, x^4 coefficient first.
        k = math.sqrt(iso / 50.0) * (0.85 if mode == "hcg" else 1.0)
        curve = [float("%.4g" % c) for c in (-1.2e-13 * k, 2.1e-9 * k, -1.4e-5 * k, 0.031 * k, 4.5 * k)]
        return [
            ("iso", f32(float(iso), "ISO", rng=(50, 204800), digit=0, param="index2")),
            ("sigma_curve", f32(curve, "SigmaCurve", rng=(-1e6, 1e6), digit=6)),
            ("ynr_ci_l", f32(r3(0.52 + 0.01 * math.log2(iso / 50.0)), "CiLow", rng=(0, 4))),
            ("ynr_ci_h", f32(r3(0.78 + 0.015 * math.log2(iso / 50.0)), "CiHigh", rng=(0, 4))),
        ]

    def tuning(iso):
        k = math.log2(iso / 50.0)
        return [
            ("iso", f32(float(iso), "ISO", rng=(50, 204800), digit=0)),
            ("ynr_bft3x3_bypass", boolean(0, "Bft3x3Bypass")),
            ("ynr_lspnr_bypass", boolean(0, "LspnrBypass")),
            ("ynr_global_gain", f32(1.0, "GlobalGain", rng=(0, 64))),
            ("ynr_global_gain_alpha", f32(r3(min(1.0, 0.1 * k)), "GlobalGainAlpha", rng=(0, 1))),
            ("low_filt_strength", f32(r3(0.4 + 0.12 * k), "LowFilterStrength", rng=(0, 16))),
        ]

    return noise_module("YNR", ctx, calib, tuning)


def aldch(ctx):
    s = SENSORS[ctx.sensor]
    return Struct("LDCH", [
        ("param", Struct("param", [
            ("ldch_en", boolean(False, "Enable")),
            ("meshfile", text("LDCH_mesh_%d_%d" % (s["width"], s["height"]), "MeshFile")),
            ("correct_level", u16(255, "CorrectLevel", rng=(0, 255))),
            ("correct_level_max", u16(255, "CorrectLevelMax", rng=(0, 255))),
            ("light_center", f64([s["width"] / 2.0 + 3.25, s["height"] / 2.0 - 1.5], "LightCenter", rng=(0, 8192), digit=6)),
            ("coefficient", f64([1082.637, -0.00051362, 6.5419e-08, -3.1874e-11], "Coefficient", digit=10)),
        ])),
    ])


def scene_modules(ctx):
    common_head = [
        ("ae_calib", ae_calib(ctx)),
        ("ablc_calib", ablc_calib(ctx)),
        ("adpcc_calib", adpcc_calib(ctx)),
        ("lsc_v2", lsc_v2(ctx)),
    ]
    common_tail = [
        ("debayer", debayer(ctx)),
        ("ccm_calib", ccm_calib(ctx)),
        ("agamma_calib", agamma_calib(ctx)),
        ("bayernr_v2", bayernr_v2(ctx)),
        ("ynr_v2", ynr_v2(ctx)),
        ("aldch", aldch(ctx)),
    ]
    if ctx.platform == "isp21":
        specific = [("wb_v21", wb_v21(ctx)), ("agic_calib_v21", gic_module(ctx, GIC_ARRAYS_V21, "GIC"))]
    else:
        specific = [("wb_v20", wb_v20(ctx)), ("agic_calib_v20", gic_module(ctx, GIC_ARRAYS_V21[:10], "GIC"))]
    return common_head + specific + common_tail


# ---------------------------------------------------------------------------------
# System parts.

def gain_range(rows):
    """Rows of 7: lower gain, upper gain, multiplier, offset, exponent, two spare values.

    gainReg = gain^exponent * multiplier - offset. Each row spans 64 registers above the
    one before it (offset -64 i), so every register belongs to one row and one gain."""
    out = []
    lo = 1.0
    for i in range(rows):
        hi = lo * 2 if i < rows - 1 else lo * 4
        out += [lo, hi, 64.0 / (2 ** i), -64.0 * i, 1.0, 64.0, 255.0]
        lo = hi
    return out


def sensor_calib(name):
    s = SENSORS[name]
    dcg = s["dcg"]

    def dcg_set(alias, ratio):
        return Struct(alias, [
            ("support_en", boolean(dcg, "Support")),
            ("dcg_optype", enum("DCG_OP_AUTO", "DcgOpType", "OpType")),
            ("dcg_ratio", f32(ratio, "Ratio", rng=(1, 16), digit=2)),
            ("lcg2hcg_gain_th", f32(32.0, "Lcg2HcgGainTh", rng=(1, 256), digit=1)),
            ("hcg2lcg_gain_th", f32(16.0, "Hcg2LcgGainTh", rng=(1, 256), digit=1)),
            ("sync_switch", boolean(1, "SyncSwitch")),
        ])

    return Struct("SensorCalib", [
        ("sensor_name", text(name, "SensorName")),
        ("resolution", Struct("Resolution", [
            ("width", u16(s["width"], "Width", rng=(0, 8192))),
            ("height", u16(s["height"], "Height", rng=(0, 8192))),
        ])),
        ("Gain2Reg", Struct("Gain2Reg", [
            ("GainMode", enum(s["gain_mode"], "CisGainMode", "GainMode")),
            ("GainRange", f32(gain_range(s["gain_rows"]), "GainRange", size=(1, 7), dynamic=2, rng=(-4096, 4096), digit=2)),
        ])),
        ("Time2Reg", Struct("Time2Reg", [
            ("fCoeff", f32([0.0, 0.0, 1.0, 0.5], "Coefficients", rng=(-1000, 1000), digit=4)),
        ])),
        ("CISGainSet", Struct("GainSet", [
            ("CISAgainRange", Struct("AgainRange", [
                ("Max", f32(float(2 ** (s["gain_rows"] + 1)), "Max", rng=(1, 4096), digit=2)),
                ("Min", f32(1.0, "Min", rng=(1, 4096), digit=2)),
            ])),
            ("CISDgainRange", Struct("DgainRange", [
                ("Max", f32(4.0, "Max", rng=(1, 4096), digit=2)),
                ("Min", f32(1.0, "Min", rng=(1, 4096), digit=2)),
            ])),
            ("CISHdrGainIndSetEn", boolean(False, "HdrGainIndSet")),
        ])),
        ("CISTimeSet", Struct("TimeSet", [
            ("CISTimeRegMin", u16(1, "TimeRegMin", rng=(0, 65535))),
            ("CISLinTimeRegMaxFac", f32([1.0, 4.0], "LinTimeRegMaxFac", rng=(0, 64), digit=1)),
            ("CISTimeRegOdevity", f32([1.0, 0.0], "TimeRegOdevity", rng=(0, 2), digit=0)),
        ])),
        ("CISDcgSet", Struct("DcgSet", [
            ("Linear", dcg_set("Linear", 4.0 if dcg else 1.0)),
            ("Hdr", dcg_set("Hdr", 4.0 if dcg else 1.0)),
        ])),
        ("CISMinFps", f32(s["min_fps"], "MinFps", rng=(1, 120), digit=1)),
        ("CISFlip", u8(0, "Flip", rng=(0, 3))),
    ])


def module_calib(sensor):
    return Struct("ModuleCalib", [
        ("module_info", Struct("ModuleInfo", [
            ("module_name", text("M%s-F16" % sensor.upper(), "ModuleName")),
            ("lens_name", text("L4016", "LensName")),
            ("otp_items", text(["awb", "lsc", "af"], "OtpItems")),
            ("fnumber", f32(1.6, "FNumber", rng=(0.5, 32), digit=2)),
            ("focal_length", f32(4.0, "FocalLength", rng=(0, 100), digit=2)),
            ("ir_cut", boolean(True, "IrCut")),
        ])),
        ("af_calib", Struct("AF", [
            ("enable", boolean(0, "Enable")),
            ("vcm_cfg", Struct("VcmConfig", [
                ("start_current", s16(-1, "StartCurrent", rng=(-1, 1023))),
                ("rated_current", s16(-1, "RatedCurrent", rng=(-1, 1023))),
                ("step_mode", u8(4, "StepMode", rng=(0, 15))),
                ("extra_delay", u32(0, "ExtraDelay", rng=(0, 100000))),
                ("posture_diff", f32(0.0, "PostureDiff", rng=(0, 1))),
            ])),
        ])),
        ("lsc_otp", Struct("LscOtp", [
            ("enable", boolean(1, "Enable")),
            ("otp_ratio", f32([1.0, 1.0, 1.0, 1.0], "OtpRatio", rng=(0, 4))),
        ])),
    ])


def uapi():
    return Struct("uapi", [
        ("ae_uapi", Struct("AeUapi", [
            ("Mode", Struct("Mode", [
                ("opMode", enum("AE_OP_AUTO", "AeOpType", "OpMode")),
            ])),
            ("ManualCtrl", Struct("ManualCtrl", [
                ("ManualTimeValue", f32(0.01, "Time", rng=(0, 1), digit=4)),
                ("ManualGainValue", f32(1.0, "Gain", rng=(1, 256), digit=2)),
                ("ManualIspDgainValue", f32(1.0, "IspDgain", rng=(1, 16), digit=2)),
            ])),
            ("ExpRange", Struct("ExpRange", [
                ("TimeMax", f32(0.04, "TimeMax", rng=(0, 1), digit=4)),
                ("TimeMin", f32(0.0001, "TimeMin", rng=(0, 1), digit=4)),
                ("GainMax", f32(64.0, "GainMax", rng=(1, 256), digit=2)),
                ("GainMin", f32(1.0, "GainMin", rng=(1, 256), digit=2)),
            ])),
        ])),
        ("awb_uapi", Struct("AwbUapi", [
            ("Mode", Struct("Mode", [
                ("mode", enum("AWB_OP_AUTO", "AwbOpType", "OpMode")),
            ])),
            ("ManualGain", Struct("ManualGain", [
                ("rgain", f32(1.8, "RGain", rng=(0, 8), digit=3)),
                ("grgain", f32(1.0, "GrGain", rng=(0, 8), digit=3)),
                ("gbgain", f32(1.0, "GbGain", rng=(0, 8), digit=3)),
                ("bgain", f32(1.6, "BGain", rng=(0, 8), digit=3)),
            ])),
        ])),
        ("system", Struct("SystemUapi", [
            ("WorkMode", Struct("WorkMode", [
                ("mode", enum("WORK_MODE_NORMAL", "WorkMode", "Mode")),
                ("frame_rate", f32(25.0, "FrameRate", rng=(1, 120), digit=1)),
            ])),
        ])),
    ])


def sys_static_cfg():
    switches = ["ae", "awb", "af", "blc", "lsc", "ccm", "gamma", "ynr"]
    return Struct("SysStaticCfg", [
        ("algoSwitch", Struct("AlgoSwitch", [
            ("enable", boolean(1, "Enable")),
            ("enable_lists", text(switches, "EnableLists", size="dynamic")),
            ("enable_lists_len", Plain(len(switches))),
            ("module_mask", u32(4294901760, "ModuleMask", rng=(0, 4294967295))),
        ])),
        ("resourceCfg", Struct("Resources", [
            ("work_mode", enum("WORK_MODE_NORMAL", "WorkMode", "WorkMode")),
            ("stats_buf_count", u8(4, "StatsBuffers", rng=(1, 16))),
        ])),
    ])


# ---------------------------------------------------------------------------------
# Emitting documents.

def emit_ui(node):
    if isinstance(node, Struct):
        return emit_ui_members(node.members)
    if isinstance(node, List):
        return [emit_ui_members(node.items[0])]
    return node.value


def emit_ui_members(members):
    obj = {}
    for name, node in members:
        obj[name] = emit_ui(node)
        if not isinstance(node, Plain):
            obj["@" + name] = node.attr()
    return obj


def emit_iq(node):
    if isinstance(node, Struct):
        return emit_iq_members(node.members)
    if isinstance(node, List):
        return [emit_iq_members(item) for item in node.items]
    return node.value


def emit_iq_members(members):
    return {name: emit_iq(node) for name, node in members}


def scene_struct(ctx):
    return Struct("scene", scene_modules(ctx))


def enum_types(node, found):
    """The enumeration types that the members below node use."""
    if isinstance(node, Leaf) and node.type == "enum":
        found.add(node.enum)
    elif isinstance(node, Struct):
        for _, member in node.members:
            enum_types(member, found)
    elif isinstance(node, List):
        for item in node.items:
            for _, member in item:
                enum_types(member, found)
    return found


def ui_description(platform, sensor):
    ctx = Context(platform, sensor)
    scene_key = "scene_" + platform
    parts = [scene_struct(ctx), sensor_calib(sensor), module_calib(sensor), uapi(), sys_static_cfg()]
    used = set()
    for part in parts:
        enum_types(part, used)
    doc = {
        "main_scene": [{
            "name": "normal",
            "sub_scene": [{"name": "day", scene_key: emit_ui(parts[0])}],
        }],
        "sensor_calib": emit_ui(parts[1]),
        "module_calib": emit_ui(parts[2]),
        "uapi": [emit_ui(parts[3])],
        "sys_static_cfg": emit_ui(parts[4]),
        "@enum": {name: {e: v for e, v in items} for name, items in ENUMS.items() if name in used},
    }
    return doc


def iq_file(platform, sensor, scenes, scene_key=None, default=False):
    scene_key = scene_key or "scene_" + platform
    mains = []
    for main_name, sub_name, variant in scenes:
        ctx = Context(platform, sensor, variant, default)
        entry = {"name": sub_name, scene_key: emit_iq(scene_struct(ctx))}
        if mains and mains[-1]["name"] == main_name:
            mains[-1]["sub_scene"].append(entry)
        else:
            mains.append({"name": main_name, "sub_scene": [entry]})
    return {
        "main_scene": mains,
        "sensor_calib": emit_iq(sensor_calib(sensor)),
        "module_calib": emit_iq(module_calib(sensor)),
        "uapi": [emit_iq(uapi())],
        "sys_static_cfg": emit_iq(sys_static_cfg()),
    }


def sensor_list():
    return {"CIS_List": {name: emit_iq(sensor_calib(name)) for name in SENSOR_ORDER}}


# ---------------------------------------------------------------------------------
# JSON text in the layout the program itself writes when it saves a file (the JSON
# library's formatted printer): objects one member per line, indented by tabs, a tab
# after the colon; arrays on one line with ", " between items, objects inside them
# indented one level deeper; numbers as the library prints them. A file saved by the
# program then differs from its source only where values changed.

INT_MIN, INT_MAX = -2147483648, 2147483647


def json_number(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    d = float(v)
    if d != d or d in (float("inf"), float("-inf")):
        return "null"
    # The library keeps a saturated int beside the double and prints it when they agree.
    as_int = INT_MAX if d >= INT_MAX else INT_MIN if d <= INT_MIN else int(d)
    if d == float(as_int):
        return "%d" % as_int
    text = "%1.15g" % d
    back = float(text)
    if abs(back - d) > max(abs(back), abs(d)) * 2.220446049250313e-16:
        text = "%1.17g" % d
    return text


def json_string(v):
    out = ['"']
    for ch in v:
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\b":
            out.append("\\b")
        elif ch == "\f":
            out.append("\\f")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif ch == "\t":
            out.append("\\t")
        elif ord(ch) < 32:
            out.append("\\u%04x" % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def scalar_text(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if v is None:
        return "null"
    if isinstance(v, (int, float)):
        return json_number(v)
    if isinstance(v, str):
        return json_string(v)
    raise TypeError(repr(v))


def dump(v, depth=0):
    """v printed at nesting depth (the number of enclosing objects and arrays)."""
    if isinstance(v, dict):
        inner = "\t" * (depth + 1)
        parts = ["%s%s:\t%s" % (inner, json_string(k), dump(x, depth + 1)) for k, x in v.items()]
        body = ",\n".join(parts) + "\n" if parts else ""
        return "{\n" + body + "\t" * depth + "}"
    if isinstance(v, list):
        return "[" + ", ".join(dump(x, depth + 1) for x in v) + "]"
    return scalar_text(v)


def write(path, doc):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(dump(doc))
    print("%-40s %9d bytes" % (os.path.relpath(path), os.path.getsize(path)))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "config")
    write(os.path.join(out, "ui", "ui_isp21.json"), ui_description("isp21", "zs2210"))
    write(os.path.join(out, "ui", "ui_isp20.json"), ui_description("isp20", "zs5120"))
    write(os.path.join(out, "iq", "zs2210_isp21.json"), iq_file("isp21", "zs2210", SAMPLE_SCENES))
    write(os.path.join(out, "iq", "zs5120_isp20.json"), iq_file("isp20", "zs5120", SAMPLE_SCENES))
    write(os.path.join(out, "defaultIQ.json"),
          iq_file("isp21", "zs2210", [("normal", "day", 0)], default=True))
    write(os.path.join(out, "SensorList.json"), sensor_list())


if __name__ == "__main__":
    main()
