#pragma once

#include "platform/Serializable.h"

#include <QString>

// The values of the parameterised image filters and of the scale-bar burn-in, as small stored objects:
// the one carrier of a filter's values between its routine step and its dialog. A registered filter
// names its object's class (filterregistry::ValueObjectOf); its step holds one and writes its record
// through it, its dialog holds one whose fields its controls edit, and the step's is copied into the
// dialog's before the dialog opens and back after OK. Each object lists its fields once, by name, in
// record order (`fields`): its record (a version word 1, then the fields, inside its owner's record
// and without a class tag; the version is not examined when read), its dump and its dialog's controls
// all follow that list, and its defaults are its members' initialisers. Values are not checked here:
// the dialogs and the filters keep them in range.

// Unsharp mask.
class CSharpenObject : public platform::Serializable
{
    LUMAXIS_SERIAL(CSharpenObject)
public:
    CSharpenObject() = default;
    CSharpenObject(const CSharpenObject &other) = default;
    virtual CSharpenObject &operator=(const CSharpenObject &other);
    void serialize(platform::Archive &archive) override;
    template <class Fields>
    void fields(Fields &f)
    {
        f.version(1).field("amount", amount).field("radius", radius).field("threshold", threshold);
    }

    int amount = 200;   // strength
    int radius = 10;    // of the blur
    int threshold = 0;  // smallest difference sharpened
};

// Lookup table.
class CLUTObject : public platform::Serializable
{
    LUMAXIS_SERIAL(CLUTObject)
public:
    CLUTObject() = default;
    CLUTObject(const CLUTObject &other) = default;
    virtual CLUTObject &operator=(const CLUTObject &other);
    void serialize(platform::Archive &archive) override;
    template <class Fields>
    void fields(Fields &f)
    {
        f.version(1).field("gamma", gamma).field("brightness", brightness).field("contrast", contrast);
    }

    int gamma = 100; // gamma x 100
    int brightness = 0;
    int contrast = 1;
};

// Emboss.
class CEmbossObject : public platform::Serializable
{
    LUMAXIS_SERIAL(CEmbossObject)
public:
    CEmbossObject() = default;
    CEmbossObject(const CEmbossObject &other) = default;
    virtual CEmbossObject &operator=(const CEmbossObject &other);
    void serialize(platform::Archive &archive) override;
    template <class Fields>
    void fields(Fields &f)
    {
        f.version(1).field("direction", direction).field("depth", depth);
    }

    // "North", "North-East", "East", "South-East", "South", "South-West", "West", "North-West".
    QString direction = QStringLiteral("North");
    int depth = 100;
};

// Watershed filter: its seven values in the order the filter takes them.
class CWatershedObject : public platform::Serializable
{
    LUMAXIS_SERIAL(CWatershedObject)
public:
    CWatershedObject() = default;
    CWatershedObject(const CWatershedObject &other) = default;
    virtual CWatershedObject &operator=(const CWatershedObject &other);
    void serialize(platform::Archive &archive) override;
    template <class Fields>
    void fields(Fields &f)
    {
        f.version(1)
            .field("minVariation", minVariation)
            .field("basins", basins)
            .field("lines", lines)
            .field("straightLines", straightLines)
            .field("eightConnected", eightConnected)
            .field("darkBackground", darkBackground)
            .field("ignoreBackground", ignoreBackground);
    }

    int minVariation = 20;    // between extrema
    int basins = 1;           // calculate basins
    int lines = 1;            // calculate lines
    int straightLines = 0;    // 1 straight, 0 regular lines
    int eightConnected = 0;   // 1 eight, 0 four neighbours
    int darkBackground = 0;   // 1 flooding from a dark background, 0 from a bright one
    int ignoreBackground = 1; // ignore background pixels
};

// The number of cycles of the morphological and smoothing filters, with the title of their dialog
// (the command's text, or the step's name). Their steps store the cycles alone.
class CNbrCyclesObject : public platform::Serializable
{
    LUMAXIS_SERIAL(CNbrCyclesObject)
public:
    CNbrCyclesObject() = default;
    CNbrCyclesObject(const CNbrCyclesObject &other) = default;
    virtual CNbrCyclesObject &operator=(const CNbrCyclesObject &other);
    void serialize(platform::Archive &archive) override;
    template <class Fields>
    void fields(Fields &f)
    {
        f.version(1).field("cycles", cycles).field("caption", caption);
    }

    int cycles = 1;
    QString caption;
};

// The position of the scale bar a routine burns into the image: one of nine places, in the order of
// the scale-bar dialog's buttons (0 top left ... 4 middle ... 8 bottom right).
class CRulerObject : public platform::Serializable
{
    LUMAXIS_SERIAL(CRulerObject)
public:
    CRulerObject() = default;
    CRulerObject(const CRulerObject &other) = default;
    virtual CRulerObject &operator=(const CRulerObject &other);
    void serialize(platform::Archive &archive) override;

    int position = 8;
};
