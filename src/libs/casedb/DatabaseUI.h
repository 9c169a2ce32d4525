#pragma once

#include <QString>

class CMeasure;

// The open case database as the image frame uses it for measurements. The frame holds one while a
// database is open (null otherwise); every call is made only while somebody is logged on, except the
// record deletion and update by key, which the frame makes whenever a database object exists.
class CDatabaseUI
{
public:
    virtual ~CDatabaseUI() = default;

    virtual bool IsLoggedOn() const = 0;

    // Stores a finished measurement (again, when it was stored before) and gives it its record key.
    virtual void StoreMeasurement(CMeasure &measure) = 0;
    // Removes the stored record of the measurement.
    virtual void RemoveMeasurement(const CMeasure &measure) = 0;
    // Deletes the record with the key; the database's answer.
    virtual int DeleteMeasurementRecord(int databaseKey) = 0;
    // Writes the measurement's current values to its record; the database's answer.
    virtual int UpdateMeasurement(const CMeasure &measure) = 0;
    // Deletes the stored results of one field of a routine run.
    virtual void DeleteFieldResults(const QString &routine, int field) = 0;
};
