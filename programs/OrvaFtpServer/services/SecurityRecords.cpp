#include "SecurityRecords.h"

namespace SecurityRecords {

const char* const FILE_NAME = "\\log\\OrvaFtpSecurity.log";

const std::vector<int>& codes()
{
    static const std::vector<int> list = {
        2000005,  // logged in
        2000018,  // server started
        2000019,  // server stopped
        2000020,  // a failure rule answered
        2000021,  // a failure rule dropped a request
        2000023,  // a session forced off from the Sessions page
        2000030,  // a TLS certificate made
        2000031,  // the TLS certificate in use
        2000035,  // the TLS certificate taken at a reload
        2000040,  // data files reloaded
        2000041,  // started as a service
        2000060,  // a session ended from outside (account revoked, admin API)
        2000061,  // an admin API request served
        3000070,  // the admin API could not listen
        3000071,  // an admin API request refused
        2000130,  // a change made through the admin API
        2000131,  // a change applied in the settings window
        2000091,  // the store back
        2000092,  // a session of another server asked to end through the store
        2000080,  // a ban ended
        3000001,  // over the connection limit
        2000143,  // authenticated over SFTP (with the key's fingerprint)
        3000141,  // a shell, command or other subsystem refused over SFTP
        3000142,  // too many failed SFTP authentications
        3000143,  // an SFTP key exchange that failed (a stranger's scanner, a client of no common method)
        3000002,  // login refused
        3000012,  // TLS handshake failed
        3000013,  // refused for want of TLS
        3000014,  // the published password key replaced
        3000015,  // too many lines before a login
        3000016,  // a name that cannot be stored
        3000018,  // security records left out by the bound
        3000019,  // a temporary file left by a cut write removed
        3000035,  // a TLS certificate a reload did not take
        3000036,  // the TLS certificate near its end
        3000040,  // a reload refused
        3000061,  // an operation the account may not do
        3000063,  // a login from an address the account does not allow
        3000064,  // a login of an expired account
        3000065,  // a login without TLS of an account that requires it
        3000066,  // over the account's session limit
        3000780,  // a login over a protocol the account may not use
        3000781,  // a login by a recovery code of the account's second factor
        3000100,  // login refused: the home folder is missing
        3000060,  // a PROXY protocol header refused
        3000090,  // the store unreachable
        3000091,  // logins stopped: the store's cache too old
        3000092,  // new sessions refused: the store's schema does not fit the program
        2000093,  // new sessions served again: the store's schema fits
        3000080,  // an address banned
        3000081,  // over the per-address limit
        3000082,  // an account locked
        4000003,  // the server did not start
        4000006,  // TLS could not be used
        4000007,  // the published password key not replaced
        4000008,  // a fatal start-up error
        4000080,  // the ban list not written
        2000760,  // a directory user logged in (with the directory's groups)
        3000760,  // a login refused for now: the directory did not answer
        3000761,  // a directory user refused: no default account
        3000762,  // a directory asked in the clear
        2000763,  // an account changed for one login by the external source
        3000763,  // a login the external source refused
        3000721,  // a web client's single sign-on refused
    };
    return list;
}

}  // namespace SecurityRecords
