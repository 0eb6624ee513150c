/*
 * Lets the user pick music files without blocking the caller, through the desktop portal's file
 * chooser over the session bus, or else through zenity or kdialog found on PATH. musicPickFind
 * picks which one to use. musicPickStart opens the dialog and returns a MusicPick holding that
 * picker's state. musicPickDone is then polled until it returns true. musicPickEnd must follow in
 * every case, done or not, since it closes the bus or pipe, stops the child if it is still
 * running, and frees the pick.
 */
#include "music_picker.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Handed to posix_spawnp so that the dialog inherits this process's whole environment, display
// variables included.
extern char** environ;

namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* chooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* requestInterface = "org.freedesktop.portal.Request";
// Bounds both blocking calls: the probe for the portal and the OpenFile request.
constexpr int askMs = 3000;
constexpr const char* title = "Pick music";
// The show tells formats by their content; these are the endings its
// formats and playlists usually have.
constexpr const char* musicPatterns[] = {"*.ogg", "*.oga", "*.opus", "*.flac", "*.mp3",
                                         "*.wav", "*.m3u", "*.m3u8", "*.pls"};

// A private connection, so that closing it leaves SDL's own (if any) alone.
DBusConnection* sessionBus() {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  dbus_error_free(&error);
  // A private libdbus connection otherwise ends the process when the bus disconnects.
  if (bus) dbus_connection_set_exit_on_disconnect(bus, FALSE);
  return bus;
}

void closeBus(DBusConnection* bus) {
  // A private connection has to be closed before its last reference is dropped.
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
}

// Whether the portal answers for its file chooser: asking for the
// interface's version starts the portal where the session can.
bool portalOffersChooser(DBusConnection* bus) {
  // The reply's value is never read. Only a reply arriving within askMs counts, and any error is
  // discarded.
  DBusMessage* ask = dbus_message_new_method_call(portalName, portalPath, "org.freedesktop.DBus.Properties", "Get");
  if (!ask) return false;
  const char* property = "version";
  dbus_message_append_args(ask, DBUS_TYPE_STRING, &chooserInterface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, ask, askMs, &error);
  dbus_message_unref(ask);
  dbus_error_free(&error);
  if (!reply) return false;
  dbus_message_unref(reply);
  return true;
}

bool onPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  // Splits PATH at each ':', and an empty entry stands for the current directory. For
  // "/usr/bin::/bin" it tries "/usr/bin/zenity", "./zenity" and "/bin/zenity", and stops at the
  // first one that is executable.
  for (const char* at = path;; ++at) {
    const char* end = std::strchr(at, ':');
    const std::string folder(at, end ? size_t(end - at) : std::strlen(at));
    const std::string file = (folder.empty() ? std::string(".") : folder) + "/" + program;
    if (access(file.c_str(), X_OK) == 0) return true;
    if (!end) return false;
    at = end;
  }
}

// "file:///a%20b" -> "/a b"; empty for anything but a local file.
std::string fileFromUri(const char* uri) {
  const char* rest = nullptr;
  if (std::strncmp(uri, "file://", 7) == 0) rest = uri + 7;
  if (!rest) return "";
  if (std::strncmp(rest, "localhost/", 10) == 0) rest += 9;
  if (*rest != '/') return "";
  std::string path;
  for (const char* c = rest; *c; ++c) {
    auto hex = [](char h) {
      return h >= '0' && h <= '9'   ? h - '0'
             : h >= 'a' && h <= 'f' ? h - 'a' + 10
             : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                    : -1;
    };
    // Only a '%' followed by two hex digits is decoded, so "%20" gives 2 * 16 + 0 = 32, a space,
    // while "%zz" or a '%' at the end stays as it is. c[2] is read only once c[1] has proved to be
    // no terminator.
    if (*c == '%' && hex(c[1]) >= 0 && hex(c[2]) >= 0) {
      path += char(hex(c[1]) * 16 + hex(c[2]));
      c += 2;
    } else {
      path += *c;
    }
  }
  return path;
}

// Appends a{sv} entry `key` holding a boolean or a string.
void addOption(DBusMessageIter* options, const char* key, int type, const void* value) {
  DBusMessageIter entry, variant;
  const char signature[2] = {char(type), 0};
  dbus_message_iter_open_container(options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
  dbus_message_iter_append_basic(&variant, type, value);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(options, &entry);
}

// The filters option, a(sa(us)): music first (the one shown), then all.
void addFilters(DBusMessageIter* options) {
  DBusMessageIter entry, variant, filters;
  const char* key = "filters";
  dbus_message_iter_open_container(options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "a(sa(us))", &variant);
  dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "(sa(us))", &filters);
  // Two filters go out, "Music" first so the chooser shows it first. In each (us) pair, 0 marks
  // the string as a glob pattern.
  for (int which = 0; which < 2; ++which) {
    DBusMessageIter filter, patterns;
    const char* name = which == 0 ? "Music" : "All files";
    dbus_message_iter_open_container(&filters, DBUS_TYPE_STRUCT, nullptr, &filter);
    dbus_message_iter_append_basic(&filter, DBUS_TYPE_STRING, &name);
    dbus_message_iter_open_container(&filter, DBUS_TYPE_ARRAY, "(us)", &patterns);
    const char* all[] = {"*"};
    const char* const* list = which == 0 ? musicPatterns : all;
    const size_t count = which == 0 ? sizeof musicPatterns / sizeof *musicPatterns : 1;
    for (size_t i = 0; i < count; ++i) {
      DBusMessageIter pattern;
      const dbus_uint32_t glob = 0;
      dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &pattern);
      dbus_message_iter_append_basic(&pattern, DBUS_TYPE_UINT32, &glob);
      dbus_message_iter_append_basic(&pattern, DBUS_TYPE_STRING, &list[i]);
      dbus_message_iter_close_container(&patterns, &pattern);
    }
    dbus_message_iter_close_container(&filter, &patterns);
    dbus_message_iter_close_container(&filters, &filter);
  }
  dbus_message_iter_close_container(&variant, &filters);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(options, &entry);
}

std::string responseRule(const std::string& request) {
  return "type='signal',interface='" + std::string(requestInterface) + "',member='Response',path='" + request + "'";
}

// The uris of a Response signal's results, a{sv}, as local paths.
void readUris(DBusMessageIter* results, std::vector<std::string>* paths) {
  DBusMessageIter entry;
  // Dictionary entries other than "uris" are skipped. Inside the array, the first element that is
  // not a string ends the walk, and URIs that are not local files are dropped.
  for (dbus_message_iter_recurse(results, &entry); dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&entry)) {
    DBusMessageIter field, variant, uris;
    dbus_message_iter_recurse(&entry, &field);
    const char* key = nullptr;
    dbus_message_iter_get_basic(&field, &key);
    if (std::strcmp(key, "uris") != 0 || !dbus_message_iter_next(&field)) continue;
    dbus_message_iter_recurse(&field, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) continue;
    for (dbus_message_iter_recurse(&variant, &uris); dbus_message_iter_get_arg_type(&uris) == DBUS_TYPE_STRING;
         dbus_message_iter_next(&uris)) {
      const char* uri = nullptr;
      dbus_message_iter_get_basic(&uris, &uri);
      const std::string path = fileFromUri(uri);
      if (!path.empty()) paths->push_back(path);
    }
  }
}

}  // namespace

// Shared between the two kinds of picker. Once done is set it stays set, and paths and error are
// final. bus and request are used only with the portal, child, output and text only with zenity or
// kdialog, and -1 means none.
struct MusicPick {
  MusicPicker picker = MusicPicker::none;
  bool done = false;
  std::vector<std::string> paths;
  std::string error;
  // The portal's
  DBusConnection* bus = nullptr;
  std::string request;  // the request's object path, whose Response ends it
  // zenity's or kdialog's
  pid_t child = -1;
  int output = -1;
  std::string text;
};

// The probe's connection is closed at once; startPortal opens its own.
MusicPicker musicPickerFind() {
  if (DBusConnection* bus = sessionBus()) {
    const bool portal = portalOffersChooser(bus);
    closeBus(bus);
    if (portal) return MusicPicker::portal;
  }
  if (onPath("zenity")) return MusicPicker::zenity;
  if (onPath("kdialog")) return MusicPicker::kdialog;
  return MusicPicker::none;
}

namespace {

bool startPortal(MusicPick* pick, const char* parent, std::string* error) {
  pick->bus = sessionBus();
  if (!pick->bus) {
    *error = "no session bus";
    return false;
  }
  // The request's path is known before asking, so that its answer cannot
  // come before we listen for it.
  std::string sender = dbus_bus_get_unique_name(pick->bus) + 1;
  for (char& c : sender)
    if (c == '.') c = '_';
  static unsigned serial = 0;
  const std::string token = "nani" + std::to_string(getpid()) + "_" + std::to_string(++serial);
  pick->request = std::string(portalPath) + "/request/" + sender + "/" + token;
  // The match is added before OpenFile is sent, so a Response that comes at once still passes the
  // filter.
  dbus_bus_add_match(pick->bus, responseRule(pick->request).c_str(), nullptr);

  DBusMessage* ask = dbus_message_new_method_call(portalName, portalPath, chooserInterface, "OpenFile");
  DBusMessageIter args, options;
  dbus_message_iter_init_append(ask, &args);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
  const char* tokenText = token.c_str();
  const dbus_bool_t yes = TRUE;
  addOption(&options, "handle_token", DBUS_TYPE_STRING, &tokenText);
  addOption(&options, "multiple", DBUS_TYPE_BOOLEAN, &yes);
  addOption(&options, "modal", DBUS_TYPE_BOOLEAN, &yes);
  addFilters(&options);
  dbus_message_iter_close_container(&args, &options);
  DBusError failure;
  dbus_error_init(&failure);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(pick->bus, ask, askMs, &failure);
  dbus_message_unref(ask);
  // On failure the bus stays in pick, and musicPickEnd closes it when musicPickStart gives up.
  if (!reply) {
    *error =
        std::string("the desktop's file chooser did not open: ") + (failure.message ? failure.message : "no answer");
    dbus_error_free(&failure);
    return false;
  }
  // Older portals make up their own path.
  const char* handle = nullptr;
  // If the reply's path cannot be read, the predicted path stays in use.
  if (dbus_message_get_args(reply, &failure, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID) &&
      pick->request != handle) {
    dbus_bus_remove_match(pick->bus, responseRule(pick->request).c_str(), nullptr);
    pick->request = handle;
    dbus_bus_add_match(pick->bus, responseRule(pick->request).c_str(), nullptr);
  }
  dbus_error_free(&failure);
  dbus_message_unref(reply);
  return true;
}

void pollPortal(MusicPick* pick) {
  // A timeout of 0 only moves what is already waiting; false means the connection is gone.
  if (!dbus_connection_read_write(pick->bus, 0)) {
    pick->done = true;
    pick->error = "the session bus went away";
    return;
  }
  // Drains every queued message. Messages other than this request's Response are dropped.
  while (DBusMessage* message = dbus_connection_pop_message(pick->bus)) {
    if (dbus_message_is_signal(message, requestInterface, "Response") &&
        pick->request == (dbus_message_get_path(message) ? dbus_message_get_path(message) : "")) {
      DBusMessageIter args;
      // Starts above 1 so that a Response without a readable code counts as a failure.
      dbus_uint32_t response = 2;
      if (dbus_message_iter_init(message, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_UINT32) {
        dbus_message_iter_get_basic(&args, &response);
        if (response == 0 && dbus_message_iter_next(&args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY)
          readUris(&args, &pick->paths);
      }
      // 1 is the user giving up; anything else is the chooser's failure.
      if (response > 1) pick->error = "the desktop's file chooser failed";
      pick->done = true;
    }
    dbus_message_unref(message);
  }
}

bool startChild(MusicPick* pick, std::string* error) {
  // A newline separator, and kdialog's --separate-output, put one path on each line, which
  // pollChild splits on.
  const std::string separator = "--separator=\n";
  const std::string filter = std::string("--file-filter=Music |");
  std::string patterns;
  for (const char* p : musicPatterns) patterns += std::string(patterns.empty() ? "" : " ") + p;
  const std::string musicFilter = filter + " " + patterns;
  const std::string kdeFilter = patterns + "|Music files";
  std::vector<const char*> argv;
  if (pick->picker == MusicPicker::zenity) {
    argv = {"zenity",
            "--file-selection",
            "--multiple",
            separator.c_str(),
            "--title",
            title,
            musicFilter.c_str(),
            "--file-filter=All files | *"};
  } else {
    argv = {"kdialog",           "--title",           title, "--multiple",
            "--separate-output", "--getopenfilename", ".",   kdeFilter.c_str()};
  }
  argv.push_back(nullptr);
  int pipeEnds[2];
  // O_CLOEXEC keeps both ends out of the child. The dup2 onto fd 1 gives the child a copy of the
  // write end without that flag.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    *error = std::string("cannot start ") + argv[0] + ": " + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // posix_spawnp searches PATH and returns its error number instead of setting errno, hence
  // strerror(failed).
  const int failed =
      posix_spawnp(&pick->child, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, the read end reaches end of file once the child closes its
  // output.
  close(pipeEnds[1]);
  if (failed) {
    close(pipeEnds[0]);
    pick->child = -1;
    *error = std::string("cannot start ") + argv[0] + ": " + std::strerror(failed);
    return false;
  }
  pick->output = pipeEnds[0];
  // Non-blocking, so that pollChild returns at once when the child has written nothing yet.
  fcntl(pick->output, F_SETFL, fcntl(pick->output, F_GETFL) | O_NONBLOCK);
  return true;
}

void pollChild(MusicPick* pick) {
  char buffer[4096];
  for (;;) {
    // Reads all that is available. EAGAIN leaves the pick open for the next poll, and a read of 0
    // means the output has ended, so the child is reaped.
    const ssize_t got = read(pick->output, buffer, sizeof buffer);
    if (got > 0) {
      pick->text.append(buffer, size_t(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return;  // nothing more yet
    break;                // the end of its output: it is closing
  }
  close(pick->output);
  pick->output = -1;
  int status = 0;
  // Blocks until the child exits; EINTR only restarts the wait.
  while (waitpid(pick->child, &status, 0) < 0 && errno == EINTR) {
  }
  pick->child = -1;
  pick->done = true;
  const char* name = pick->picker == MusicPicker::zenity ? "zenity" : "kdialog";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    for (size_t at = 0; at < pick->text.size();) {
      size_t end = pick->text.find('\n', at);
      if (end == std::string::npos) end = pick->text.size();
      // Empty lines, such as the one after a trailing newline, add no path.
      if (end > at) pick->paths.push_back(pick->text.substr(at, end - at));
      at = end + 1;
    }
  } else if (!(WIFEXITED(status) && WEXITSTATUS(status) == 1)) {  // 1: the user gave up
    // A signal gives 128 plus its number, so a child killed by SIGTERM reports "status 143".
    pick->error = std::string(name) + " failed (status " +
                  std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + ")";
  }
}

}  // namespace

MusicPick* musicPickStart(MusicPicker picker, const char* parent, std::string* error) {
  if (picker == MusicPicker::none) {
    *error = "no file chooser here";
    return nullptr;
  }
  // If starting fails, musicPickEnd frees whatever part was set up, and error already says why.
  MusicPick* pick = new MusicPick;
  pick->picker = picker;
  const bool started =
      picker == MusicPicker::portal ? startPortal(pick, parent ? parent : "", error) : startChild(pick, error);
  if (!started) {
    musicPickEnd(pick);
    return nullptr;
  }
  return pick;
}

bool musicPickDone(MusicPick* pick, std::vector<std::string>* paths, std::string* error) {
  // Polls at most once per call. After that, every call copies the same final results again.
  if (!pick->done) {
    if (pick->picker == MusicPicker::portal)
      pollPortal(pick);
    else
      pollChild(pick);
  }
  if (!pick->done) return false;
  *paths = pick->paths;
  *error = pick->error;
  return true;
}

void musicPickEnd(MusicPick* pick) {
  if (!pick) return;
  if (pick->bus) {
    // An unfinished portal request is asked to close so that its dialog goes away. Because send
    // only queues the message, the flush is needed before the bus closes.
    if (!pick->done && !pick->request.empty()) {
      DBusMessage* close = dbus_message_new_method_call(portalName, pick->request.c_str(), requestInterface, "Close");
      if (close) {
        dbus_connection_send(pick->bus, close, nullptr);
        dbus_connection_flush(pick->bus);
        dbus_message_unref(close);
      }
    }
    closeBus(pick->bus);
  }
  if (pick->output >= 0) close(pick->output);
  // A child that is still running is stopped and reaped. pollChild sets child to -1 once it has
  // reaped it itself.
  if (pick->child > 0) {
    kill(pick->child, SIGTERM);
    while (waitpid(pick->child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  delete pick;
}
