// The baseline of the second-start benchmark: the least a program can do to hand "reopen" to the running launcher.
// It connects to the socket named by its argument, sends the message and exits (0 when it was sent).

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (argc != 2 || std::strlen(argv[1]) >= sizeof address.sun_path)
        return 2;
    std::strcpy(address.sun_path, argv[1]);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return 1;
    const bool sent = ::send(fd, "reopen", 6, MSG_NOSIGNAL) == 6;
    ::close(fd);
    return sent ? 0 : 1;
}
