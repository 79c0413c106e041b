#pragma once
// The Wayland seat's selection and drops, through a data device of this
// program's own: SDL waits 14 ms for another program's text and then
// gives nothing, where a busy holder needs longer.
#include <memory>
#include <string>
#include <vector>

struct wl_display;

namespace win::detail
{

class WaylandSelection
{
  public:
    // Null when the display has no seat or data device manager.
    static std::unique_ptr<WaylandSelection> Open(wl_display* display);
    ~WaylandSelection();

    // The text another program holds as the selection; false when there is
    // none, it is no text, or the holder stays silent for `quietMs`.
    bool ReadText(int quietMs, std::string* utf8);
    // The local files of a drop on one of this program's windows, from the
    // events read so far; empty when nothing was dropped.
    std::vector<std::string> TakeDroppedFiles(int quietMs);

    struct State;

  private:
    WaylandSelection();
    std::unique_ptr<State> state_;
};

// The local paths of a "text/uri-list", percent escapes decoded.
std::vector<std::string> PathsOfUriList(const std::string& list);

} // namespace win::detail
