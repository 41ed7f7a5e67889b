#pragma once

#include <QString>

// The teacher password: the windows that show or change tests and results ask for it when the
// settings file holds one. It guards the program's windows, not the files on the share.
namespace shell {

// The stored form of a password: PBKDF2 with SHA-256 over a random salt,
// "pbkdf2-sha256$ITERATIONS$SALT$KEY" with salt and key in Base64.
QString hashPassword(const QString& password);
bool passwordMatches(const QString& password, const QString& stored);

// The hash the settings file holds; empty when no password is set.
void setTeacherPasswordHash(const QString& stored);

// Asks for the teacher password when one is set; true when none is set or the typed one is
// right. A wrong one is told "Неверный пароль"; Cancel says nothing.
bool teacherAdmitted();

}  // namespace shell
