/*
 * Brings the input document into memory and maps font files. ReadSvgText reads everything through
 * ReadAll, passes gzip data on to Inflate, then rejects empty or binary content before it adds the
 * terminator. MappedFile is independent of that path and leaves the bytes in the file's pages
 * instead of copying them. Failures are reported as false plus a short reason that reads on from a
 * file name.
 */
#include "render_input.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Larger inputs (also after inflating) are refused rather than exhausting memory.
const size_t kMaxInputBytes = size_t(512) << 20;

// Call it right after the failing call, before another one can change errno.
std::string Errno() {
    return strerror(errno);
}

bool ReadAll(int fd, std::vector<char>* out, std::string* reason) {
    // For a regular file the size is known, so the buffer is reserved once, with one byte more for
    // the NUL that ReadSvgText appends. Pipes and terminals skip this and let the vector grow.
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        (unsigned long long)info.st_size <= kMaxInputBytes) {
        out->reserve((size_t)info.st_size + 1);
    }
    char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof(chunk));
        // A signal interrupted the read before any data came, so it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *reason = Errno();
            return false;
        }
        if (n == 0) return true;
        // Tested before the bytes are added, so the buffer never passes the limit; exactly 512 MiB
        // is still accepted.
        if (out->size() + (size_t)n > kMaxInputBytes) {
            *reason = "is larger than 512 MiB";
            return false;
        }
        out->insert(out->end(), chunk, chunk + n);
    }
}

bool Inflate(const std::vector<char>& packed, std::vector<char>* out, std::string* reason) {
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    // Adding 16 makes zlib expect a gzip header and trailer, and MAX_WBITS allows the largest
    // window.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        *reason = "cannot be inflated: out of memory";
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = (uInt)packed.size();  // inputs are at most 512 MiB
    char chunk[65536];
    bool ok = true;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof(chunk);
        int result = inflate(&stream, Z_NO_FLUSH);
        // What was filled is the chunk size less the room left: with 536 bytes left, 65000 were
        // produced.
        size_t produced = sizeof(chunk) - stream.avail_out;
        if (out->size() + produced > kMaxInputBytes) {
            *reason = "inflates to more than 512 MiB";
            ok = false;
            break;
        }
        out->insert(out->end(), chunk, chunk + produced);
        if (result == Z_STREAM_END) {
            // Concatenated gzip members inflate one after the other.
            if (stream.avail_in == 0) break;
            // The reset keeps next_in and avail_in, so the next member starts right where the last
            // one ended. Trailing bytes that are not gzip data are then reported as damage.
            if (inflateReset(&stream) != Z_OK) break;
            continue;
        }
        if (result == Z_OK) continue;
        // No input is left and the end of the member was not reached, so the data stops too early.
        if (result == Z_BUF_ERROR && stream.avail_in == 0) {
            *reason = "is truncated gzip data";
        } else {
            *reason = std::string("is damaged gzip data (") + (stream.msg ? stream.msg : "inflate failed") + ")";
        }
        ok = false;
        break;
    }
    inflateEnd(&stream);
    return ok;
}

}  // namespace

bool ReadSvgText(const std::string& path, std::vector<char>* text, std::string* reason) {
    text->clear();
    int fd = path == "-" ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = Errno();
        return false;
    }
    bool ok = ReadAll(fd, text, reason);
    if (fd != 0) close(fd);
    if (!ok) return false;
    // Gzip is recognised by its first two bytes and not by the file name, so it also works on
    // standard input.
    if (text->size() >= 2 && (unsigned char)(*text)[0] == 0x1F && (unsigned char)(*text)[1] == 0x8B) {
        std::vector<char> packed;
        // The swap moves the packed bytes out without a copy and leaves text empty, as Inflate
        // appends to it.
        packed.swap(*text);
        if (!Inflate(packed, text, reason)) return false;
    }
    if (text->empty()) {
        *reason = "is empty";
        return false;
    }
    // The library reads NUL-terminated UTF-8: a NUL inside would silently cut the document.
    const void* nul = memchr(text->data(), '\0', text->size());
    if (nul != nullptr) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text->data());
        if (text->size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
            *reason = "is UTF-16 text; only UTF-8 is read";
        } else {
            *reason = "holds binary data (a NUL byte at offset " +
                      std::to_string(static_cast<const char*>(nul) - text->data()) + "), not SVG text";
        }
        return false;
    }
    // The terminator counts in size(), which is now one more than the length of the document.
    text->push_back('\0');
    return true;
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) munmap(data_, size_);
}

// Meant for one call per object: data_ is set without unmapping an earlier mapping. It is set only
// on success, so after a failure the destructor has nothing to undo.
bool MappedFile::Open(const std::string& path, std::string* reason) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = Errno();
        return false;
    }
    struct stat info;
    bool ok = fstat(fd, &info) == 0;
    if (!ok) {
        *reason = Errno();
    } else if (S_ISDIR(info.st_mode)) {
        *reason = strerror(EISDIR);
        ok = false;
    } else if (info.st_size <= 0) {
        *reason = "is empty";
        ok = false;
    } else if ((unsigned long long)info.st_size > 0xFFFFFFFFull) {
        *reason = "is larger than 4 GiB";
        ok = false;
    }
    if (ok) {
        void* data = mmap(nullptr, (size_t)info.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            *reason = Errno();
            ok = false;
        } else {
            data_ = data;
            size_ = (size_t)info.st_size;
        }
    }
    // The mapping stays valid after its descriptor is closed, so the descriptor is released on
    // success and failure alike.
    close(fd);
    return ok;
}
