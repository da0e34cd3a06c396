#pragma once
// What a host said to one "GET /" on the scanned port, in the words an
// installer recognises a terminal by: the status, the Server header, and the
// page's title or, for JSON, the names at its top level.

#include "discovery/Wording.h"

#include <string>
#include <string_view>
#include <vector>

namespace discovery {

enum class AnswerKind {
    Http,  // a status line came back
    Open,  // the port opened, but nothing that reads as HTTP came back
};

struct HostAnswer {
    AnswerKind kind = AnswerKind::Open;
    int status = 0;
    // Each text is cleaned: valid UTF-8, one line, blanks collapsed, cut short.
    std::string statusLine;  // "HTTP/1.1 404 Not Found"
    std::string server;
    std::string title;                  // of an HTML page
    std::vector<std::string> jsonKeys;  // of a JSON object, in their order
};

// Reads the first bytes of an answer (the scan keeps at most 8 KiB); a body
// cut off by that limit still gives the title or keys that came before it.
HostAnswer readHostAnswer(std::string_view bytes);

// One line: "HTTP 404, Server: lighttpd", "HTTP 200, title: Login",
// "HTTP 200, JSON: success, data", "open, no HTTP answer"; in Chinese
// "HTTP 200，标题：Login", "端口开放，没有 HTTP 回答".
std::string describeAnswer(const HostAnswer& answer, Wording wording = Wording::English);

}  // namespace discovery
