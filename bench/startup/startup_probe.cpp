// Starts a program and watches it from outside for scripts/measure-startup.sh, on the X display of
// the environment, to the millisecond: an `import` per poll of the screen costs tens of
// milliseconds, more than what is measured.
//
//   startup_probe --title T --frame X,Y,RRGGBB [--shell X,-Y,RRGGBB] [--line TEXT]... [--idle MS]
//                 [--on-ready CMD] [--log FILE] -- PROGRAM ARGS...
//
// Prints one line: frame_ms (start to the pixel at X,Y of the window titled T reading RRGGBB),
// shell_ms (to both the --shell pixel, Y counted from the window's foot when negative, and a
// console line containing one of the --line texts), rss_kb and pss_kb of the program and its
// children read --idle milliseconds after start (default 3000). --on-ready runs CMD through the
// shell once the shell is ready, with %p replaced by the program's pid (a callgrind dump). The
// program's console goes to --log, each line after the milliseconds since start it arrived at.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct PixelSpec {
    int x = 0;
    int y = 0;
    unsigned long rgb = 0;
};

std::optional<PixelSpec> parsePixel(const char* text) {
    PixelSpec spec;
    char colour[7] = {};
    if (std::sscanf(text, "%d,%d,%6s", &spec.x, &spec.y, colour) != 3)
        return std::nullopt;
    spec.rgb = std::strtoul(colour, nullptr, 16);
    return spec;
}

// The first viewable window below root with that exact name.
Window findWindow(Display* display, Window root, const std::string& title) {
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        char* name = nullptr;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            XFetchName(display, children[i], &name) && name) {
            if (title == name)
                found = children[i];
        }
        if (name)
            XFree(name);
        if (!found)
            found = findWindow(display, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

bool pixelReads(Display* display, Window window, const PixelSpec& spec) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    const int y = spec.y < 0 ? attributes.height + spec.y : spec.y;
    if (spec.x >= attributes.width || y < 0 || y >= attributes.height)
        return false;
    XImage* image = XGetImage(display, window, spec.x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel == spec.rgb;
}

long field(const std::string& file, const char* name) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name, 0) == 0)
            return std::atol(line.c_str() + std::strlen(name));
    }
    return 0;
}

// The pid and its children (one level: the web engine's helpers are children of the program).
std::vector<pid_t> family(pid_t pid) {
    std::vector<pid_t> pids{pid};
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = 0;
    while (children >> child)
        pids.push_back(child);
    return pids;
}

int errorOut(const char* message) {
    std::fprintf(stderr, "startup_probe: %s\n", message);
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    std::string title;
    std::optional<PixelSpec> frame;
    std::optional<PixelSpec> shell;
    std::vector<std::string> lines;
    long idleMs = 3000;
    std::string onReady;
    std::string logPath = "/dev/null";
    int first = argc;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            first = i + 1;
            break;
        }
        if (i + 1 >= argc)
            return errorOut("an option without its value");
        const char* value = argv[++i];
        if (arg == "--title")
            title = value;
        else if (arg == "--frame")
            frame = parsePixel(value);
        else if (arg == "--shell")
            shell = parsePixel(value);
        else if (arg == "--line")
            lines.emplace_back(value);
        else if (arg == "--idle")
            idleMs = std::atol(value);
        else if (arg == "--on-ready")
            onReady = value;
        else if (arg == "--log")
            logPath = value;
        else
            return errorOut("unknown option");
    }
    if (title.empty() || !frame || first >= argc)
        return errorOut("usage: startup_probe --title T --frame X,Y,RRGGBB [options] -- PROGRAM ARGS...");
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return errorOut("no X display");
    std::FILE* log = std::fopen(logPath.c_str(), "w");
    if (!log)
        return errorOut("the log cannot be written");

    int console[2];
    if (pipe(console) != 0)
        return errorOut("no pipe");
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(console[1], STDOUT_FILENO);
        dup2(console[1], STDERR_FILENO);
        close(console[0]);
        close(console[1]);
        execvp(argv[first], argv + first);
        _exit(127);
    }
    close(console[1]);
    fcntl(console[0], F_SETFL, O_NONBLOCK);
    const auto since = [start] {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    };

    Window window = 0;
    long frameMs = -1, shellPixelMs = shell ? -1 : 0, lineMs = lines.empty() ? 0 : -1, shellMs = -1;
    long rss = 0, pss = 0;
    bool ready = false, measured = false, exited = false;
    std::string pending;
    const long limitMs = std::max(idleMs, 10000L) * 20;
    while (since() < limitMs) {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(console[0], buffer, sizeof buffer)) > 0) {
            pending.append(buffer, size_t(got));
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                const std::string line = pending.substr(0, end);
                std::fprintf(log, "%ld %s\n", since(), line.c_str());
                for (const std::string& wanted : lines) {
                    if (lineMs < 0 && line.find(wanted) != std::string::npos)
                        lineMs = since();
                }
            }
        }
        if (!exited && waitpid(pid, nullptr, WNOHANG) == pid)
            exited = true;
        if (!window)
            window = findWindow(display, DefaultRootWindow(display), title);
        if (window && frameMs < 0 && pixelReads(display, window, *frame))
            frameMs = since();
        if (window && frameMs >= 0 && shellPixelMs < 0 && pixelReads(display, window, *shell))
            shellPixelMs = since();
        if (!ready && frameMs >= 0 && shellPixelMs >= 0 && lineMs >= 0) {
            ready = true;
            shellMs = std::max({frameMs, shellPixelMs, lineMs});
            if (!onReady.empty()) {
                std::string command = onReady;
                for (size_t at; (at = command.find("%p")) != std::string::npos;)
                    command.replace(at, 2, std::to_string(pid));
                if (std::system(command.c_str()) != 0)
                    std::fprintf(stderr, "startup_probe: %s failed\n", command.c_str());
            }
        }
        if (ready && !measured && since() >= idleMs) {
            for (pid_t member : family(pid)) {
                const std::string rollup = "/proc/" + std::to_string(member) + "/smaps_rollup";
                rss += field(rollup, "Rss:");
                pss += field(rollup, "Pss:");
            }
            measured = true;
        }
        if (measured || exited)
            break;
        poll(nullptr, 0, 1);
    }
    if (!exited) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    std::fclose(log);
    XCloseDisplay(display);
    if (!measured) {
        std::fprintf(stderr, "startup_probe: %s (frame %ld ms, shell pixel %ld ms, line %ld ms)\n",
                     exited ? "the program ended early" : "timed out", frameMs, shellPixelMs, lineMs);
        return 1;
    }
    std::printf("frame_ms=%ld shell_ms=%ld rss_kb=%ld pss_kb=%ld\n", frameMs, shellMs, rss, pss);
    return 0;
}
