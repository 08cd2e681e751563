// A program that leaves its process group for another one of its session, as a program
// run in a group of its own may: it joins the group given, notes its process id in a
// file (written under a temporary name, then renamed into place), and waits till it is
// killed.
//   leave_group <process group> <file>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    if (::setpgid(0, pid_t(std::atoll(argv[1]))) != 0)
        return 3;
    const std::string file = argv[2];
    const std::string part = file + ".part";
    std::FILE *out = std::fopen(part.c_str(), "w");
    if (!out)
        return 4;
    std::fprintf(out, "%lld\n", static_cast<long long>(::getpid()));
    if (std::fclose(out) != 0 || std::rename(part.c_str(), file.c_str()) != 0)
        return 4;
    for (;;)
        ::pause();
}
