#pragma once

#include "libs/devices/RS232Setup.h"

// Settings of the measuring tools and of how results are reported, kept in the user's profile (the
// serial export switch in Config.ini). Values: each reads its store when constructed and writes it
// only in Save; a missing, damaged or out-of-range value gives the default.

// Defaults of the hardness tools.
class CHardnessSettings
{
public:
    enum { UnitGramForce = 0, UnitKilogramForce = 1, UnitNewton = 2 };
    enum { MethodVickers = 0, MethodKnoop = 1 };

    CHardnessSettings();

    void Load();
    void Save() const;

    // The test load in gram-force; -1 for an unknown unit.
    double GetTestLoadInGrams() const;

    double m_dTestLoad;    // "500"; kept at single precision, as it always was
    int m_nTestLoadUnit;   // 0 gf, 1 kgf, 2 N
    int m_nTestMethod;     // 0 Vickers, 1 Knoop

    bool operator==(const CHardnessSettings &other) const = default;
};

// The unit and number of decimals results are reported with; the measurement library is told of
// both whenever they are loaded or assigned.
class CReportedUnitsSettings
{
public:
    CReportedUnitsSettings();
    CReportedUnitsSettings(const CReportedUnitsSettings &other);
    CReportedUnitsSettings &operator=(const CReportedUnitsSettings &other);

    void Load();
    void Save() const;

    int m_nNoOfDecimals;   // 2; 0..15
    int m_nPreferredUnit;  // -1 the calibration's unit, else 0 µm, 1 mm, 2 m, 3 thou, 4 inch, 5 cm

    bool operator==(const CReportedUnitsSettings &other) const
    {
        return m_nNoOfDecimals == other.m_nNoOfDecimals && m_nPreferredUnit == other.m_nPreferredUnit;
    }

private:
    void TellMeasurementLibrary() const;
};

// Sending finished results to a serial port: the port's set-up and when to send.
class CExportToComSettings
{
public:
    enum { ExportOff = 0, ExportWhenFinished = 1, ExportOnClickOutside = 2 };

    CExportToComSettings();

    void Load();
    void Save() const;

    RS232_Setup m_RS232Setup;
    int m_nExportToCOM;    // 0 off, 1 when a measurement is finished, 2 on a click outside the image

    bool operator==(const CExportToComSettings &other) const = default;
};

// The radius of the circular grain-size tool.
class CGrainSizeSettings
{
public:
    CGrainSizeSettings();

    void Load();
    void Save() const;

    double m_dRadius;      // "40"

    bool operator==(const CGrainSizeSettings &other) const = default;
};
