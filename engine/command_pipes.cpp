// The pipes of io.popen (see command_pipes.h).
#include "engine/command_pipes.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <map>
#include <string>

#include "engine/library_waits.h"

namespace {

// The process of each open pipe's command.
SRWLOCK PipesLock = SRWLOCK_INIT;
std::map<FILE *, HANDLE> *Pipes = new std::map<FILE *, HANDLE>;  // never destroyed: closes may come at exit

std::string CommandShell() {
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("COMSPEC", path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string("cmd.exe");
}

// A standard handle of ours for the command, or null.
HANDLE Inheritable(DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// Starts the command with `theirs` as its standard input or output; its process, or null.
HANDLE StartCommand(const char *command, bool reading, HANDLE theirs) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = reading ? Inheritable(STD_INPUT_HANDLE) : theirs;
    si.hStdOutput = reading ? theirs : Inheritable(STD_OUTPUT_HANDLE);
    si.hStdError = Inheritable(STD_ERROR_HANDLE);
    std::string line = CommandShell() + " /c " + command;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

}  // namespace

FILE *OpenCommandPipe(const char *command, const char *mode) {
    bool reading = mode[0] == 'r';
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
        errno = EMFILE;
        return nullptr;
    }
    HANDLE ours = reading ? readEnd : writeEnd, theirs = reading ? writeEnd : readEnd;
    SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
    HANDLE process = StartCommand(command, reading, theirs);
    CloseHandle(theirs);
    int fd =
        process ? _open_osfhandle(reinterpret_cast<intptr_t>(ours), (reading ? _O_RDONLY : _O_WRONLY) | _O_TEXT) : -1;
    FILE *f = fd != -1 ? _fdopen(fd, reading ? "r" : "w") : nullptr;
    if (!f) {
        if (fd != -1)
            _close(fd);
        else
            CloseHandle(ours);
        if (process)
            CloseHandle(process);
        errno = process ? EMFILE : ENOENT;
        return nullptr;
    }
    AcquireSRWLockExclusive(&PipesLock);
    (*Pipes)[f] = process;
    ReleaseSRWLockExclusive(&PipesLock);
    return f;
}

int CloseCommandPipe(FILE *f, lua_State *L) {
    AcquireSRWLockExclusive(&PipesLock);
    auto it = Pipes->find(f);
    HANDLE process = it != Pipes->end() ? it->second : nullptr;
    if (it != Pipes->end())
        Pipes->erase(it);
    ReleaseSRWLockExclusive(&PipesLock);
    fclose(f);  // the command sees the end of its input, or cannot write any more
    if (!process) {
        errno = EBADF;
        return -1;
    }
    DWORD code = 0;
    bool ended = L && LibraryWait(L, 1, &process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
    CloseHandle(process);
    if (!ended) {
        errno = EINTR;
        return -1;
    }
    return static_cast<int>(code);
}
