// The cookie store of a download session, shared by its workers.
#pragma once

#include <memory>
#include <string>

namespace orvena {

class TCookieManager;  // defined below by the store's implementation

// A new, empty store with the portal acceptance rule (CookieManagerNewCookie) as its
// new-cookie handler.
std::shared_ptr<TCookieManager> NewSessionCookieManager(const std::string& portalHost,
                                                        const std::string& portalDomain);

}  // namespace orvena
