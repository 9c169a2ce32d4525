#pragma once

#include "libs/util/RetCode.h"

#include <QSqlDatabase>
#include <QStringList>

// The case database's tables, one schema for SQLite and PostgreSQL, built by numbered migrations:
// a new database runs them all, an older one the ones it lacks, each upgrade in one transaction.
// The version lives in db_info ("schema_version"). Not for use outside libs/casedb.
namespace casedb::detail {

inline constexpr int kSchemaVersion = 3;

// The schema version of the open database: 0 for an empty database (no tables at all); -1 with
// *error when it holds tables but is no case database, or cannot be read.
int readSchemaVersion(const QSqlDatabase &database, QString *error);

// Runs the migrations after `from` up to `to` in one transaction, then records `to`. A new
// database (from 0) also gets its first department, roles, priorities and forms.
CRetCode migrate(QSqlDatabase &database, int from, int to = kSchemaVersion);

// The statements of one migration for the database's driver (for tests of single steps).
QStringList migrationStatements(int version, bool postgres);

// Per-connection settings: foreign keys and write-ahead log for SQLite; the lock timeout for PostgreSQL.
bool configureConnection(QSqlDatabase &database, QString *error);

} // namespace casedb::detail
