#pragma once
// Client end of a message pipe to a local server. A pipe is a Unix-domain
// socket of type SOCK_SEQPACKET: every write is one message and a read never
// returns parts of two messages.
//
// Pipe names keep their usual form "\\SERVER\pipe\NAME" and map to a socket
// inside the pipe directory, which is $QUORVEL_PIPE_DIR, else
// $XDG_RUNTIME_DIR, else /tmp:
//
//   server "."           <dir>/NAME
//   any other server     <dir>/NAME@SERVER, each byte of SERVER other than
//                        A-Z a-z 0-9 '-' '_' '.' written as %XX (upper-case hex)
//
// So "\\.\pipe\veltrano.VIGL4" is <dir>/veltrano.VIGL4 and
// "\\host/../x\pipe\veltrano.VIGL4" is <dir>/veltrano.VIGL4@host%2F..%2Fx.
// The socket's file name never holds a '/' and always begins with NAME, which
// may not be "." or "..", so no server name can place it outside the
// directory.
//
// Every wait is bounded: a server that stops reading or never answers costs a
// caller at most kPipeWriteTimeoutMs for a write and kPipeReadTimeoutMs for a
// read, never a stall.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

#ifdef _WIN32
// A HANDLE; kNoPipe is INVALID_HANDLE_VALUE.
using PipeHandle = void *;
inline const PipeHandle kNoPipe = reinterpret_cast<PipeHandle>(static_cast<std::intptr_t>(-1));
#else
// A file descriptor.
using PipeHandle = int;
inline constexpr PipeHandle kNoPipe = -1;
#endif

// A local server takes a message or answers within microseconds; these limits
// only keep a hung server from blocking the caller.
inline constexpr int kPipeWriteTimeoutMs = 500;
inline constexpr int kPipeReadTimeoutMs = 500;

// The directory that holds the pipes' sockets, without a trailing '/'.
std::string GetPipeDirectory();

// The socket path of a pipe name (see above); empty when the name is not of
// the form "\\SERVER\pipe\NAME" with a non-empty SERVER and a NAME that is
// neither empty, "." nor "..", and holds no '\', '/' or NUL.
std::string GetPipeSocketPath(const std::string &pipeName);

// Connects to the pipe. kNoPipe when nobody listens, the name does not map to
// a socket path that fits, the server has no room for another connection, or
// the listening process belongs to a user other than this one or root (a
// socket in a shared directory such as /tmp could have been put there by
// anyone). On Windows the same holds for the local server "." (its process
// runs as this user or the system account), and every server may identify
// the client but never act as it.
PipeHandle OpenPipe(const std::string &pipeName);

// Sends one message. False when the send failed or the server did not take
// the message within kPipeWriteTimeoutMs. written: the bytes sent.
// A server that went away makes this fail, never raises SIGPIPE.
[[nodiscard]] bool WritePipe(PipeHandle pipe, const void *data, std::size_t size,
                             std::size_t &written);

// The most bytes of one message that are read and dropped where a message is
// longer than its reader wants: a longer one is taken for a server that
// floods the pipe, which is then of no further use.
inline constexpr std::size_t kPipeMostDroppedBytes = 64 * 1024;

enum class PipeRead
{
    Message, // a message arrived, cut to the room given
    NoMessage, // none within kPipeReadTimeoutMs; the pipe can still be used
    Broken, // the server has gone, the receive failed or the message was
            // too long to drop (kPipeMostDroppedBytes): close the pipe
};

// Receives one message, cut to size bytes. received: the bytes stored.
[[nodiscard]] PipeRead ReadPipe(PipeHandle pipe, void *buffer, std::size_t size,
                                std::size_t &received);

// Drops the messages that have arrived and not been read, so that the next
// read gets the answer to the next request and not a late one. False when
// the pipe can no longer be used (as PipeRead::Broken): close it.
[[nodiscard]] bool DiscardPipeInput(PipeHandle pipe);

void ClosePipe(PipeHandle pipe);

} // namespace platform
