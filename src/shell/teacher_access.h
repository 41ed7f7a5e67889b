#pragma once

#include <QString>

// The teacher password: the windows that show or change tests and results ask for it. With a
// results server and a teacher's login on it, the password is that login's and the server
// checks it; otherwise the settings file may hold its stored form. It guards the program's
// windows, not the files on the share.
namespace shell {

// A password shorter than this is not stored.
inline constexpr int kLeastPasswordLength = 6;

// The stored form of a password: scrypt over a random salt,
// "scrypt$N$R$P$SALT$KEY" with salt and key in Base64. The older form
// "pbkdf2-sha256$ITERATIONS$SALT$KEY" still matches until the password is set again.
QString hashPassword(const QString& password);
bool passwordMatches(const QString& password, const QString& stored);

// The stored form the settings file holds; empty when no password is set.
void setTeacherPasswordHash(const QString& stored);

// Asks for the teacher password when one is set or the results server checks it; true when
// none is set or the typed one is right. A wrong one is told "Неверный пароль", a server that
// cannot check it is named; Cancel says nothing.
bool teacherAdmitted();

// Wipes the password typed for the teacher windows from memory, once they are closed.
void forgetTeacherPassword();

}  // namespace shell
