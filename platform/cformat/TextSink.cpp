/*
 * Collects text for one target, either a file written through a QSaveFile or a QByteArray in
 * memory, and hands it over whole on commit(). In Text mode each '\n' goes out as CR LF, and in
 * Binary mode bytes pass as given. The first failure is kept in mError, which turns ok() false.
 * From then on every write is dropped, and commit() refuses.
 */
#include "TextSink.h"

#include <cstring>

TextSink::TextSink(const QString &path, Mode mode)
    : mPath(path), mMode(mode), mFile(std::make_unique<QSaveFile>(path))
{
    // When opening fails, mOpen stays false, so ok() is false and no write or commit ever runs.
    mOpen = mFile->open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!mOpen)
        mError = QStringLiteral("cannot create %1: %2").arg(path, mFile->errorString());
}

// A null target gives a sink that is never open.
TextSink::TextSink(QByteArray *memory, Mode mode) : mMode(mode), mMemory(memory), mOpen(memory != nullptr)
{
    if (!mOpen)
        mError = QStringLiteral("no memory to write into");
}

TextSink::~TextSink()
{
    // mCommitted guards the case where the file has already replaced its target, leaving nothing
    // to cancel.
    if (mFile && mOpen && !mCommitted)
        mFile->cancelWriting();
}

void TextSink::fail(const QString &error)
{
    // Only the first error is kept, so a later failure does not hide its cause.
    if (mError.isEmpty())
        mError = error;
    if (mFile && mOpen && !mCommitted)
        mFile->cancelWriting();
}

void TextSink::write(const char *text)
{
    // A null text has length 0, which the other overload drops at once.
    write(text, text ? std::strlen(text) : 0);
}

void TextSink::write(const char *text, std::size_t length)
{
    if (!ok() || mCommitted || length == 0)
        return;
    // A memory sink appends to mBuffer. A file sink treats a short write as a failure of the sink.
    auto put = [this](const char *data, std::size_t size) {
        if (!mFile)
            mBuffer.append(data, int(size));
        else if (size != 0 && mFile->write(data, qint64(size)) != qint64(size))
            fail(QStringLiteral("cannot write %1: %2").arg(mPath, mFile->errorString()));
    };
    if (mMode == Binary) {
        put(text, length);
        return;
    }
    const char *end = text + length;
    // The loop stops as soon as a put fails, because ok() turns false.
    while (text < end && ok()) {
        // Example: "a\nb" writes "a", then "\r\n", then "b" after the loop finds no more newlines,
        // which is 4 bytes in all.
        const char *newline = static_cast<const char *>(std::memchr(text, '\n', std::size_t(end - text)));
        if (!newline) {
            put(text, std::size_t(end - text));
            break;
        }
        put(text, std::size_t(newline - text));
        put("\r\n", 2);
        text = newline + 1;
    }
}

bool TextSink::commit()
{
    if (!ok() || mCommitted)
        return false;
    if (!mFile) {
        // *mMemory is replaced by the whole buffer, not appended to.
        mCommitted = true;
        *mMemory = std::move(mBuffer);
        return true;
    }
    // The last buffered bytes go out here: QSaveFile::commit() would not notice their
    // failure and would put a cut-short file in place of the old one.
    if (!mFile->flush() || mFile->error() != QFileDevice::NoError) {
        fail(QStringLiteral("cannot write %1: %2").arg(mPath, mFile->errorString()));
        return false;
    }
    // Set before QSaveFile::commit(), so a second commit() returns false even if this one fails,
    // and fail() and the destructor no longer cancel.
    mCommitted = true;
    if (!mFile->commit()) {
        mError = QStringLiteral("cannot save %1: %2").arg(mPath, mFile->errorString());
        return false;
    }
    return true;
}
