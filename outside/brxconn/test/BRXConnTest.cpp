/*
 * Checks that Connect on a route that cannot be followed to a loadable provider module fails with
 * the invalid-configuration code and its text, and leaves the connection unusable.
 */
#include <gtest/gtest.h>

#include <string>

#include "brxconn/BRXConn.h"
#include "platform/Registry.h"
#include "support/StoreSeed.h"
#include "support/TempRoot.h"

namespace {

using support::PutString;

const std::string kApi = "SOFTWARE\\The TREVO Group\\Common TREVO API";

// Each missing link between a route and a loadable provider module is an invalid
// configuration, answered at once; the connection stays unconnected.
TEST(BRXConn, RouteWithoutALoadableProviderIsInvalidConfiguration) {
    support::TempRoot root;
    // Each route breaks the chain at a different link: no "Service Provider", a provider with no
    // key, a provider with no "DLL Name", and a module file that is not there.
    PutString(kApi + "\\Routes\\NOPROVIDER", "Remote IP Address", "127.0.0.1");
    PutString(kApi + "\\Routes\\UNKNOWN", "Service Provider", "NOSUCH");
    PutString(kApi + "\\Routes\\NODLL", "Service Provider", "NODLL");
    PutString(kApi + "\\Service Providers\\NODLL", "Description", "none");
    PutString(kApi + "\\Routes\\MISSING", "Service Provider", "MISSING");
    PutString(kApi + "\\Service Providers\\MISSING", "DLL Name", "NOTTHERESP.DLL");
    // The empty route and NOROUTE have no key in the store at all.
    for (const char* route : {"", "NOROUTE", "NOPROVIDER", "UNKNOWN", "NODLL", "MISSING"}) {
        SCOPED_TRACE(route);
        BRXConn conn;
        EXPECT_EQ(conn.Connect(route, "HOME"), BRX_INVALID_CONFIGURATION);
        EXPECT_EQ(conn.LastError(), BRX_INVALID_CONFIGURATION);
        std::string text;
        conn.LastErrorMessage(text);
        EXPECT_EQ(text, "Invalid Configuration, Please reconfigure and try again");
        EXPECT_EQ(conn.Status(), BRX_NOT_CONNECTED);
        std::string data = "x";
        // After the failed Connect, every call that needs a connection answers BRX_NO_CONNECT
        // rather than the configuration error.
        EXPECT_EQ(conn.Send(data), BRX_NO_CONNECT);
        EXPECT_EQ(conn.Receive(data), BRX_NO_CONNECT);
        EXPECT_EQ(conn.Disconnect(), BRX_NO_CONNECT);
    }
}

}  // namespace
