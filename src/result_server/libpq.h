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
    decltype(&::PQconninfoFree) conninfoFree;
    decltype(&::PQconninfoParse) conninfoParse;
    decltype(&::PQclear) clear;
    decltype(&::PQerrorMessage) errorMessage;
    decltype(&::PQescapeLiteral) escapeLiteral;
    decltype(&::PQexec) exec;
    decltype(&::PQexecParams) execParams;
    decltype(&::PQexecPrepared) execPrepared;
    decltype(&::PQfinish) finish;
    decltype(&::PQfreemem) freemem;
    decltype(&::PQftype) ftype;
    decltype(&::PQgetisnull) getisnull;
    decltype(&::PQgetlength) getlength;
    decltype(&::PQgetvalue) getvalue;
    decltype(&::PQnfields) nfields;
    decltype(&::PQntuples) ntuples;
    decltype(&::PQprepare) prepare;
    decltype(&::PQresultErrorMessage) resultErrorMessage;
    decltype(&::PQresultStatus) resultStatus;
    decltype(&::PQsetClientEncoding) setClientEncoding;
    decltype(&::PQsetNoticeProcessor) setNoticeProcessor;
    decltype(&::PQstatus) status;
};

// The library's functions, loaded at the first call; fails with a platform::Error that names
// the library when it cannot be loaded.
const Libpq& libpq();

}  // namespace store::server
