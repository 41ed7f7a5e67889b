#pragma once

#include <QString>

// The optional settings file of the data root, ekzamenator.ini. Without it, or without a
// setting, the program keeps every result in the tests' own user.db and asks for no password.
namespace store {

inline const QString kSettingsFile = QStringLiteral("ekzamenator.ini");

struct Settings {
    // [results] server: the connection string of the results server; empty for user.db.
    QString resultServer;
    // [results] teacher: the role that reads and deletes results on the server; empty when
    // the connection string's own user does.
    QString teacherRole;
    // [access] teacher_password: the stored hash of the teacher password; empty for none.
    QString teacherPassword;
};

struct SettingsReading {
    Settings settings;
    QString error;  // why the file was not used; empty when it was, or when there is none
};

QString settingsPath();

// A file that cannot be read, is not a well-formed INI file or names a setting this program
// does not know gives the defaults and the reason.
SettingsReading readSettings();

// Stores the teacher password hash, keeping the file's other settings; throws EInOutError
// when the file cannot be written.
void writeTeacherPassword(const QString& hash);

}  // namespace store
