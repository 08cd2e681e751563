#pragma once

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <functional>
#include <unistd.h>

// Runs `call` and returns what it wrote to the standard output (which it does not reach).
inline QByteArray standardOutputOf(const std::function<void()> &call)
{
    QTemporaryFile file;
    if (!file.open())
        return "<no temporary file>";
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    if (saved < 0 || dup2(file.handle(), STDOUT_FILENO) < 0)
        return "<standard output not redirected>";
    call();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    file.seek(0);
    return file.readAll();
}
