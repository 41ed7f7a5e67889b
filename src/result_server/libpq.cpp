/*
 * Fills one table of pointers to functions of PostgreSQL's client library and shares it with the
 * whole program. The first call of libpq() runs load(), which opens the library and looks up each
 * function by its exported name; later calls return the same table. A failure on the way leaves no
 * table behind and reaches the caller as a database error.
 */
#include "result_server/libpq.h"

#include "platform_core/shared_library.h"

using namespace Qt::StringLiterals;

namespace store::server {
namespace {

Libpq load() {
    // Static, so that the library object outlives this call: the table returned holds bare
    // addresses into the library.
    static platform::SharedLibrary library(u"pq"_s, 5, u"работы с сервером результатов"_s);
    // The braces set all the pointers to null. A field added to Libpq without a resolve line below
    // would stay null, and calling through it would crash.
    Libpq functions{};
    // The compiler does not compare the string with the field, so each pair must name the same
    // function.
    library.resolve(functions.cmdTuples, "PQcmdTuples");
    library.resolve(functions.connectdbParams, "PQconnectdbParams");
    library.resolve(functions.connectionNeedsPassword, "PQconnectionNeedsPassword");
    library.resolve(functions.connectionUsedPassword, "PQconnectionUsedPassword");
    library.resolve(functions.consumeInput, "PQconsumeInput");
    library.resolve(functions.conninfoFree, "PQconninfoFree");
    library.resolve(functions.conninfoParse, "PQconninfoParse");
    library.resolve(functions.encryptPasswordConn, "PQencryptPasswordConn");
    library.resolve(functions.clear, "PQclear");
    library.resolve(functions.errorMessage, "PQerrorMessage");
    library.resolve(functions.escapeLiteral, "PQescapeLiteral");
    library.resolve(functions.execPrepared, "PQexecPrepared");
    library.resolve(functions.finish, "PQfinish");
    library.resolve(functions.flush, "PQflush");
    library.resolve(functions.freemem, "PQfreemem");
    library.resolve(functions.ftype, "PQftype");
    library.resolve(functions.getisnull, "PQgetisnull");
    library.resolve(functions.getResult, "PQgetResult");
    library.resolve(functions.getlength, "PQgetlength");
    library.resolve(functions.getvalue, "PQgetvalue");
    library.resolve(functions.isBusy, "PQisBusy");
    library.resolve(functions.nfields, "PQnfields");
    library.resolve(functions.ntuples, "PQntuples");
    library.resolve(functions.parameterStatus, "PQparameterStatus");
    library.resolve(functions.prepare, "PQprepare");
    library.resolve(functions.resultErrorMessage, "PQresultErrorMessage");
    library.resolve(functions.resultErrorField, "PQresultErrorField");
    library.resolve(functions.resultStatus, "PQresultStatus");
    library.resolve(functions.sendPrepare, "PQsendPrepare");
    library.resolve(functions.sendQuery, "PQsendQuery");
    library.resolve(functions.sendQueryParams, "PQsendQueryParams");
    library.resolve(functions.sendQueryPrepared, "PQsendQueryPrepared");
    library.resolve(functions.setNoticeProcessor, "PQsetNoticeProcessor");
    library.resolve(functions.setnonblocking, "PQsetnonblocking");
    library.resolve(functions.socket, "PQsocket");
    library.resolve(functions.status, "PQstatus");
    return functions;
}

}  // namespace

const Libpq& libpq() {
    // A library that is missing or broken is one more reason the server cannot be reached:
    // results are kept on this computer as they are while the server is away.
    try {
        // The language runs this initialisation once, even when several threads arrive together,
        // and leaves it undone if load() throws.
        static const Libpq functions = load();
        return functions;
    } catch (const platform::Error& error) {
        throw platform::EDatabaseError(error.text());
    }
}

}  // namespace store::server
