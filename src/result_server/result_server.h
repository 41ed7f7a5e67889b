#pragma once

#include <QString>
#include <optional>

#include "result_server/server_link.h"

// The lab's choice of keeping results on a server. While it is in use, the table layer serves
// each test's user.db from the server (the results window reads and deletes there, as the
// teacher's role) and grading delivers each result there (as the learner's).
namespace store::server {

// From now on results are kept at this address; the teacher's role reads and deletes them
// (empty: the address's own user does).
void useResultServer(const ServerAddress& address, const QString& teacherRole);
// Back to every test's own user.db.
void stopUsingResultServer();
// The address grading delivers to, or nothing when results stay in user.db.
std::optional<ServerAddress> resultServer();
// The address the results window reads as, with the teacher's role, or nothing when results
// stay in user.db.
std::optional<ServerAddress> teacherServer();
// The teacher password typed in this session, offered to the server for the teacher's role
// when its password file has none. Kept in memory only, until it is forgotten.
void setTeacherPassword(const QString& password);
// Overwrites the teacher password in memory.
void forgetTeacherPassword();

// Whether the teacher's own login on the server checks the teacher password: a server is in
// use and names the teacher's role.
bool teacherChecksOnServer();
// Whether the server lets the teacher's role in with this password (never one from the
// password file); fails with EDatabaseError when the server cannot be asked.
bool teacherPasswordAccepted(const QString& password);

}  // namespace store::server
