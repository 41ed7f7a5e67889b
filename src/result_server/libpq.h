#pragma once

#include <libpq-fe.h>

namespace store::server {

// The functions of PostgreSQL's client library that the lab code calls. The library is loaded
// at the first call, not linked: with its Kerberos, LDAP and TLS libraries it would add to every
// start of the program, also on computers that never reach a server.
struct Libpq {
    decltype(&::PQcmdTuples) cmdTuples;
    decltype(&::PQconnectdbParams) connectdbParams;
    decltype(&::PQconnectionNeedsPassword) connectionNeedsPassword;
    decltype(&::PQconnectionUsedPassword) connectionUsedPassword;
    decltype(&::PQconsumeInput) consumeInput;
    decltype(&::PQconninfoFree) conninfoFree;
    decltype(&::PQconninfoParse) conninfoParse;
    decltype(&::PQencryptPasswordConn) encryptPasswordConn;
    decltype(&::PQclear) clear;
    decltype(&::PQerrorMessage) errorMessage;
    decltype(&::PQescapeLiteral) escapeLiteral;
    decltype(&::PQexecPrepared) execPrepared;
    decltype(&::PQfinish) finish;
    decltype(&::PQflush) flush;
    decltype(&::PQfreemem) freemem;
    decltype(&::PQftype) ftype;
    decltype(&::PQgetisnull) getisnull;
    decltype(&::PQgetResult) getResult;
    decltype(&::PQgetlength) getlength;
    decltype(&::PQgetvalue) getvalue;
    decltype(&::PQisBusy) isBusy;
    decltype(&::PQnfields) nfields;
    decltype(&::PQntuples) ntuples;
    decltype(&::PQparameterStatus) parameterStatus;
    decltype(&::PQprepare) prepare;
    decltype(&::PQresultErrorMessage) resultErrorMessage;
    decltype(&::PQresultErrorField) resultErrorField;
    decltype(&::PQresultStatus) resultStatus;
    decltype(&::PQsendPrepare) sendPrepare;
    decltype(&::PQsendQuery) sendQuery;
    decltype(&::PQsendQueryParams) sendQueryParams;
    decltype(&::PQsendQueryPrepared) sendQueryPrepared;
    decltype(&::PQsetNoticeProcessor) setNoticeProcessor;
    decltype(&::PQsetnonblocking) setnonblocking;
    decltype(&::PQsocket) socket;
    decltype(&::PQstatus) status;
};

// The library's functions, loaded at the first call; fails with an EDatabaseError that names
// the library when it cannot be loaded (and tries again at the next call).
const Libpq& libpq();

}  // namespace store::server
