#pragma once

#include "CFormat.h"

#include <QSaveFile>
#include <QString>

#include <memory>
#include <string>

// A file written the way the ISP simulator and the noise tools expect it: in Text mode
// every "\n" is written as CR LF (what fopen "w+" does on the simulator's platform), in
// Binary mode ("wb+") as a bare LF. The file is written beside its target and replaces
// it on `commit()`, so a failed write leaves the previous file as it was. A sink into
// memory gives its target the same bytes on `commit()`, and touches no file.
class TextSink
{
public:
    enum Mode { Text, Binary };

    TextSink(const QString &path, Mode mode);
    // Into *memory in place of a file: commit() puts the bytes there.
    TextSink(QByteArray *memory, Mode mode);
    ~TextSink(); // without commit() the target stays untouched

    TextSink(const TextSink &) = delete;
    TextSink &operator=(const TextSink &) = delete;

    bool isOpen() const { return mOpen; }
    bool ok() const { return mOpen && mError.isEmpty(); }
    QString errorString() const { return mError; }
    QString path() const { return mPath; }

    void write(const char *text, std::size_t length);
    void write(const std::string &text) { write(text.data(), text.size()); }
    void write(const char *text);

    // Formats with cformat's rules and writes the result. A format mismatch fails the
    // sink: commit() then refuses.
    template<typename... Args>
    void print(const char *format, const Args &...args)
    {
        std::string text;
        std::string error;
        const bool formatted = cformatTo(text, &error, format, args...);
        write(text);
        if (!formatted)
            fail(QStringLiteral("format \"%1\": %2").arg(QString::fromUtf8(format), QString::fromStdString(error)));
    }

    // Moves the file into place. True only when it was opened, everything was written
    // and the file replaced its target; a sink commits once.
    bool commit();

private:
    void fail(const QString &error);

    QString mPath;
    Mode mMode;
    std::unique_ptr<QSaveFile> mFile; // none for a sink into memory
    QByteArray *mMemory = nullptr;    // the target of a sink into memory
    QByteArray mBuffer;               // what a sink into memory wrote so far
    bool mOpen = false;
    bool mCommitted = false;
    QString mError;
};
