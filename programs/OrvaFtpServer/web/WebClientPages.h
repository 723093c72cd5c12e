#pragma once
// The web client's pages, shipped inside the program (web/client/, as the
// console's are): what the listener's clientPage hands the WebDAV engine.
#include <string>

namespace WebClientPages {

// Where the web client is served on the HTTPS port.
extern const char* const PREFIX;  // "/app"
// Where share links are served ("/s/TOKEN"; its page is share.html).
extern const char* const SHARE_PREFIX;  // "/s"

// The page of a name below PREFIX ("index.html"): its bytes and type.
bool find(const std::string& name, std::string& body, std::string& type);

}  // namespace WebClientPages
