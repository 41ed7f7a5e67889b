/*
 * Holds one choice of result server for the whole process: the address grading delivers to, and a
 * copy of it under the teacher's role for reading. Turning the server on also gives the table
 * layer a function that opens the results table with the teacher address as it stands at that
 * moment. A teacher password set later therefore reaches tables opened after it, while choosing a
 * server again replaces both addresses, password included.
 */
#include "result_server/result_server.h"

#include <QFileInfo>

#include "platform_core/password_key.h"
#include "result_server/result_table.h"
#include "store/layout.h"
#include "store/served_tables.h"

namespace store::server {
namespace {

struct State {
    std::optional<ServerAddress> learner;
    ServerAddress teacher;
    bool teacherRoleNamed = false;
};

State& state() {
    static State current;
    return current;
}

bool isResultTable(const QString& tableName) {
    return tableName.compare(kResultTable, Qt::CaseInsensitive) == 0;
}

}  // namespace

void useResultServer(const ServerAddress& address, const QString& teacherRole) {
    state().learner = address;
    state().teacher = address;
    if (!teacherRole.isEmpty()) state().teacher.role = teacherRole;
    state().teacherRoleNamed = !teacherRole.isEmpty();
    setTableServer(
        [](const QString& folder, const QString& tableName) -> std::unique_ptr<store::Connection> {
            if (!isResultTable(tableName)) return nullptr;
            // The folder's last part names the test: "/tests/Physics" opens the results of
            // "Physics".
            return std::make_unique<ResultTable>(state().teacher, QFileInfo(folder).fileName());
        });
}

void stopUsingResultServer() {
    state() = State();
    setTableServer(nullptr);
}

std::optional<ServerAddress> resultServer() { return state().learner; }

std::optional<ServerAddress> teacherServer() {
    if (!state().learner) return std::nullopt;
    return state().teacher;
}

void setTeacherPassword(const QString& password) { state().teacher.password = password; }

void forgetTeacherPassword() { platform::wipeSecret(state().teacher.password); }

bool teacherChecksOnServer() { return state().learner && state().teacherRoleNamed; }

bool teacherPasswordAccepted(const QString& password) {
    // The password is tried on a copy, so a rejected one never replaces the one kept for the
    // session.
    ServerAddress teacher = state().teacher;
    teacher.password = password;
    return loginAccepted(teacher);
}

}  // namespace store::server
