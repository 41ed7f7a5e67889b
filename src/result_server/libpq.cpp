#include "result_server/libpq.h"

#include "platform_core/shared_library.h"

using namespace Qt::StringLiterals;

namespace store::server {
namespace {

Libpq load() {
    static platform::SharedLibrary library(u"pq"_s, 5, u"работы с сервером результатов"_s);
    Libpq functions{};
    library.resolve(functions.cmdTuples, "PQcmdTuples");
    library.resolve(functions.connectdbParams, "PQconnectdbParams");
    library.resolve(functions.connectionNeedsPassword, "PQconnectionNeedsPassword");
    library.resolve(functions.conninfoFree, "PQconninfoFree");
    library.resolve(functions.conninfoParse, "PQconninfoParse");
    library.resolve(functions.clear, "PQclear");
    library.resolve(functions.errorMessage, "PQerrorMessage");
    library.resolve(functions.escapeLiteral, "PQescapeLiteral");
    library.resolve(functions.exec, "PQexec");
    library.resolve(functions.execParams, "PQexecParams");
    library.resolve(functions.execPrepared, "PQexecPrepared");
    library.resolve(functions.finish, "PQfinish");
    library.resolve(functions.freemem, "PQfreemem");
    library.resolve(functions.ftype, "PQftype");
    library.resolve(functions.getisnull, "PQgetisnull");
    library.resolve(functions.getlength, "PQgetlength");
    library.resolve(functions.getvalue, "PQgetvalue");
    library.resolve(functions.nfields, "PQnfields");
    library.resolve(functions.ntuples, "PQntuples");
    library.resolve(functions.prepare, "PQprepare");
    library.resolve(functions.resultErrorMessage, "PQresultErrorMessage");
    library.resolve(functions.resultStatus, "PQresultStatus");
    library.resolve(functions.setClientEncoding, "PQsetClientEncoding");
    library.resolve(functions.setNoticeProcessor, "PQsetNoticeProcessor");
    library.resolve(functions.status, "PQstatus");
    return functions;
}

}  // namespace

const Libpq& libpq() {
    static const Libpq functions = load();
    return functions;
}

}  // namespace store::server
