#pragma once
// One running instance per user: the first start serves a Unix-domain
// socket, and a later start hands its file over as one request there
// instead of running twice.
//
// The socket lives in a folder only the user may enter (0700). A request is
// one text of at most kHandOverLimit bytes, ended by a line feed or by the
// client closing its side, read within kHandOverTimeoutMs; the answer is
// the handler's status as a decimal line. Peers of another user, over-long
// or late requests are answered 0 and never reach the handler.
#include "win/types.h"

#include <functional>
#include <string>

namespace win
{

constexpr std::size_t kHandOverLimit = 4200;
constexpr int kHandOverTimeoutMs = 2000;

struct HandOverServer;
// Runs on the server's thread: the request text, the status to answer.
using HandOverHandler = std::function<DWORD(const std::string& request)>;

// "$XDG_RUNTIME_DIR/velmora/<name>", else a folder of this user under the
// temporary folder.
std::string HandOverSocketPath(const char* name);

// Serves the socket; a stale socket file (nobody listening) is replaced.
// Null when an instance already answers there or the socket cannot be made.
HandOverServer* StartHandOverServer(const std::string& path, HandOverHandler handler);
// Stops the thread and removes the socket file.
void StopHandOverServer(HandOverServer* server);

enum class HandOverResult
{
    NoInstance, // nobody serves the socket
    Answered,   // status holds the answer
    Failed,     // an instance is there but gave no answer; reason says why
};
HandOverResult SendHandOver(const std::string& path, const std::string& request, DWORD* status,
                            std::string* reason);

} // namespace win
