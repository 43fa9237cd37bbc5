// Opening a library on its first use, and looking up its functions.
#include "MurvaneLibraries/LazyLibrary.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace murvane {

namespace {

// OpenBLAS (the Whisper engine's, or the BLAS pocketsphinx brings) starts a pool of worker threads
// when it loads, one per processor, spinning a while before they sleep; nothing of ours hands work
// to that pool (the engine calls it on one thread inside its own pool's pieces). So once a library
// that brought it is open, it works on the calling thread and its pool ends, as the program's start
// does for a library linked at exec. A number the person set is kept, pool and all.
void endBlasThreadPool(void *handle)
{
    if (std::getenv("OPENBLAS_NUM_THREADS") != nullptr)
        return;
    // Looked up in the library just opened and what it brought, never in the program's own wrappers.
    auto *setThreadCount = reinterpret_cast<void (*)(int)>(dlsym(handle, "openblas_set_num_threads"));
    auto *shutDown = reinterpret_cast<int (*)()>(dlsym(handle, "blas_thread_shutdown_"));
    if (setThreadCount == nullptr || shutDown == nullptr)
        return;
    setThreadCount(1);
    shutDown();
}

// The file the loader would open for `soname`: the first folder of its search path (the library
// path, the program's run path, the system's folders) that holds one; empty when none does (the
// loader's cache then decides, and dlopen says what it finds).
std::string loaderFile(const char *soname)
{
    void *self = dlopen(nullptr, RTLD_LAZY);
    Dl_serinfo size;
    if (self == nullptr || dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0)
        return {};
    std::unique_ptr<char[]> storage(new char[size.dls_size]);
    auto *info = reinterpret_cast<Dl_serinfo *>(storage.get());
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, info) != 0 || dlinfo(self, RTLD_DI_SERINFO, info) != 0)
        return {};
    for (unsigned i = 0; i < info->dls_cnt; ++i) {
        std::string path = std::string(info->dls_serpath[i].dls_name) + '/' + soname;
        if (::access(path.c_str(), F_OK) == 0)
            return path;
    }
    return {};
}

// Whether the shared object at `path` is cut short: a segment the loader maps lies past the file's
// end. The loader would map it anyway and the program would end with a bus error on its first
// touch, so such a file is refused before dlopen. Whatever else is wrong with a file dlopen says.
bool isCutShort(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    bool cut = false;
    ElfW(Ehdr) header {};
    if (::fstat(fd, &status) == 0 && ::pread(fd, &header, sizeof header, 0) == ssize_t(sizeof header)
        && std::equal(header.e_ident, header.e_ident + SELFMAG, ELFMAG) && header.e_ident[EI_CLASS] == (__ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32)
        && header.e_phentsize == sizeof(ElfW(Phdr))) {
        const auto fileSize = ElfW(Off)(status.st_size);
        for (unsigned i = 0; i < header.e_phnum && !cut; ++i) {
            ElfW(Phdr) segment {};
            if (::pread(fd, &segment, sizeof segment, off_t(header.e_phoff + i * sizeof segment)) != ssize_t(sizeof segment)) {
                cut = true;
                break;
            }
            if ((segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC)
                && (segment.p_offset > fileSize || segment.p_filesz > fileSize - segment.p_offset))
                cut = true;
        }
    }
    ::close(fd);
    return cut;
}

} // namespace

LazyLibrary::LazyLibrary(const char *what, std::initializer_list<const char *> sonames)
    : m_what(what)
    , m_sonames(sonames)
{
}

bool LazyLibrary::declare(const char *name)
{
    m_declared.push_back(name);
    return true;
}

namespace {

void *findIn(const std::vector<void *> &handles, const char *name)
{
    for (void *handle : handles) {
        if (void *symbol = dlsym(handle, name))
            return symbol;
    }
    return nullptr;
}

} // namespace

const std::string &LazyLibrary::open()
{
    std::call_once(m_opened, [this] {
        for (const char *soname : m_sonames) {
            if (const std::string file = loaderFile(soname); !file.empty() && isCutShort(file)) {
                m_error = std::string(m_what) + "'s library " + soname + " cannot be opened: " + file
                        + " is cut short";
                m_handles.clear();
                return;
            }
            // RTLD_NOW: bound eagerly, as the program's linked libraries are (-z now).
            void *handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char *reason = dlerror();
                m_error = std::string(m_what) + "'s library " + soname + " cannot be opened: "
                        + (reason ? reason : "unknown reason");
                // What was opened stays open: unloading a library that started threads is unsafe.
                m_handles.clear();
                return;
            }
            m_handles.push_back(handle);
        }
        for (const char *name : m_declared) {
            if (findIn(m_handles, name) == nullptr) {
                m_error = std::string(m_what) + "'s libraries have no " + name;
                m_handles.clear();
                return;
            }
        }
        for (void *handle : m_handles)
            endBlasThreadPool(handle);
    });
    return m_error;
}

void *LazyLibrary::function(const char *name)
{
    if (const std::string &error = open(); !error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    if (void *symbol = findIn(m_handles, name))
        return symbol;
    std::fprintf(stderr, "%s's libraries have no %s\n", m_what, name);
    std::abort();
}

} // namespace murvane
