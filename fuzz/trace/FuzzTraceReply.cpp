// Lets a trace server answer the poll with arbitrary replies: the input is cut
// into up to four messages (a length byte, then that many bytes each), sent
// after the poll request arrives. The channel then writes a line as usual;
// its state and second value must come from the first reply only.
#include "trace/TraceChannel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int g_nListener = -1;

std::uint32_t Little32(const unsigned char *bytes)
{
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

void Serve(const std::vector<std::string> &replies)
{
    const int peer = accept(g_nListener, nullptr, nullptr);
    if (peer < 0)
        return;
    char request[16];
    if (recv(peer, request, sizeof request, 0) == 1 && request[0] == 2) {
        for (const std::string &reply : replies)
            send(peer, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
    // Take what the channel writes until it closes.
    char buffer[65536];
    while (recv(peer, buffer, sizeof buffer, 0) > 0) {
    }
    close(peer);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char dir[] = "/tmp/fuzz-trace-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        std::abort();
    setenv("QUORVEL_PIPE_DIR", dir, 1);
    const std::string path = platform::GetPipeSocketPath("\\\\.\\pipe\\veltrano.VIGL4");
    g_nListener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (g_nListener < 0 || bind(g_nListener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || listen(g_nListener, 4) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::string> replies;
    std::size_t at = 0;
    while (at < size && replies.size() < 4) {
        const std::size_t length = data[at++];
        const std::size_t take = length < size - at ? length : size - at;
        replies.emplace_back(reinterpret_cast<const char *>(data + at), take);
        at += take;
    }
    if (replies.empty())
        return 0;  // an unanswered poll only costs the reply time-out

    std::thread server(Serve, replies);
    std::uint32_t tick = 0;
    {
        CTraceChannel channel([] { return std::string("."); }, [&tick] { return tick += 20000; });
        const std::uint32_t state = channel.Connect();
        const std::string &first = replies.front();
        const auto *bytes = reinterpret_cast<const unsigned char *>(first.data());
        if (channel.IsConnected()) {
            const std::size_t received = first.size() < 8 ? first.size() : 8;
            if (received >= 4 && state != Little32(bytes))
                std::abort();
            const std::uint32_t second =
                received == 8 ? Little32(bytes + 4) : CTraceChannel::kDefaultSecondValue;
            if (channel.GetSecondServerValue() != second)
                std::abort();
        }
        channel.WriteLineHeader(CTraceChannel::kLineHeaderValue);
        channel.WriteText("fuzz line\n");
    }
    server.join();
    return 0;
}
