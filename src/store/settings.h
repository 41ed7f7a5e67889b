#pragma once

#include <QString>

// The optional settings file of the data root, ekzamenator.ini, as an administrator writes it:
// "key = value" lines whose value is the whole rest of the line (commas and semicolons
// included), comments on lines of their own starting with ";" or "#", and [sections]. Without
// the file, or without a setting, the program keeps every result in the tests' own user.db and
// asks for no password.
namespace store {

inline const QString kSettingsFile = QStringLiteral("ekzamenator.ini");

struct Settings {
    // [results] server: the connection string of the results server; empty for user.db.
    QString resultServer;
    // [results] teacher: the role that reads and deletes results on the server; empty when
    // the connection string's own user does.
    QString teacherRole;
    // [results] connect_timeout, statement_timeout: how many seconds the program waits for the
    // server to accept a connection and to answer a statement.
    int connectTimeout = 5;
    int statementTimeout = 5;
    // [results] pc_connections: how many connections one lab PC's login may hold at once.
    int pcConnections = 2;
    // [access] teacher_password: the stored hash of the teacher password; empty for none.
    QString teacherPassword;
    // [view] contrast: "high" for colours that stand out from their backgrounds, "normal" for
    // the windows' own.
    bool highContrast = false;
};

struct SettingsReading {
    Settings settings;
    // The lines that were not used and why (unknown settings, malformed lines and values), in
    // one text to show once; empty when every line was right or there is no file.
    QString error;
};

// The settings file of a data root: the current one unless named.
QString settingsPath(const QString& root = QString());

// Every right line is used; a wrong one keeps its setting's default and is named in the error.
// A file that cannot be read gives the defaults and the reason.
SettingsReading readSettings(const QString& root = QString());

// Sets one setting, changing only its own line (or adding it to its section) and keeping every
// other line, comment, the file's owner, group and mode; throws EInOutError when the file
// cannot be written.
void writeSetting(const QString& section, const QString& key, const QString& value);

// Stores the teacher password hash.
void writeTeacherPassword(const QString& hash);

}  // namespace store
