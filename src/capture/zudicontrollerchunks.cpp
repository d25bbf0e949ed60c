// The chunk side of ZudiController: mixing, loudness, the debug sound file
// and the cleaning of recognised text.
#include "capture/zudicontroller.h"

#include "platform/console.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBoundaryFinder>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Splits a text into user-perceived characters.
QStringList characters(const QString &text)
{
    // Walks the grapheme boundaries and cuts the text between each pair of them, so a base letter
    // and its combining marks, or a multi-code-point emoji, stay together as one entry; an empty
    // text gives an empty list.
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}

// Counts the same grapheme boundaries as characters() without building the list, so lengths here
// are in user-perceived characters, not UTF-16 units.
qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

char32_t firstCodePoint(const QString &character)
{
    // A grapheme is classified by its first code point alone, so "e" followed by a combining
    // accent counts as a letter; an empty string yields 0, which is none of punctuation, space or
    // letter.
    const auto ucs4 = character.toUcs4();
    return ucs4.isEmpty() ? 0 : ucs4.first();
}

bool isPunctuation(const QString &character)
{
    return QChar::isPunct(firstCodePoint(character));
}

bool isWhitespace(const QString &character)
{
    return QChar::isSpace(firstCodePoint(character));
}

bool isLetter(const QString &character)
{
    return QChar::isLetter(firstCodePoint(character));
}

bool containsLetter(const QString &text)
{
    const QStringList chars = characters(text);
    return std::any_of(chars.cbegin(), chars.cend(), isLetter);
}
} // namespace

// An empty side returns the other side unchanged, with no 0.7 or 0.3 weighting. Otherwise the
// shorter input is padded with silence: a 3-sample microphone and a 5-sample system give 5
// samples, and the last two are 0.3 times the system sample.
std::vector<float> ZudiController::mixAudio(const std::vector<float> &microphone, const std::vector<float> &system)
{
    if (microphone.empty())
        return system;
    if (system.empty())
        return microphone;
    const size_t length = std::max(microphone.size(), system.size());
    std::vector<float> mix(length);
    for (size_t i = 0; i < length; ++i) {
        const float mic = i < microphone.size() ? microphone[i] : 0.0f;
        const float sys = i < system.size() ? system[i] : 0.0f;
        mix[i] = 0.7f * mic + 0.3f * sys;
    }
    return mix;
}

std::vector<float> ZudiController::normalizeAudio(const std::vector<float> &samples)
{
    // The peak is the largest absolute sample. A peak of 0.001 or less, like an empty input, is
    // returned unchanged so that near-silence is not amplified into noise.
    float peak = 0.0f;
    for (float s : samples)
        peak = std::max(peak, std::fabs(s));
    if (samples.empty() || peak <= 0.001f)
        return samples;
    // The gain brings the peak to 0.5 but never more than doubles the signal. A peak of 0.8 gives
    // 0.625, a peak of 0.25 gives 2, and a peak of 0.1 is also capped at 2, so it ends at 0.2.
    const float gain = std::min(0.5f / peak, 2.0f);
    std::vector<float> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(), [gain](float s) { return s * gain; });
    return out;
}

QByteArray ZudiController::debugAudioBytes(const std::vector<float> &samples)
{
    // Builds a mono, 16-bit, 16 kHz PCM WAV. There are 2 bytes per sample behind a 44-byte header,
    // and the RIFF size field is the 36 header bytes after it plus the data.
    const quint32 dataSize = static_cast<quint32>(samples.size() * 2);
    QByteArray bytes(44 + static_cast<qsizetype>(dataSize), Qt::Uninitialized);
    char *p = bytes.data();
    auto put32 = [&p](quint32 v) {
        qToLittleEndian(v, p);
        p += 4;
    };
    auto put16 = [&p](quint16 v) {
        qToLittleEndian(v, p);
        p += 2;
    };
    auto tag = [&p](const char *t) {
        std::memcpy(p, t, 4);
        p += 4;
    };
    tag("RIFF");
    put32(36 + dataSize);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);     // PCM
    put16(1);     // channels
    put32(16000); // sample rate
    put32(32000); // byte rate
    put16(2);     // block align
    put16(16);    // bits per sample
    tag("data");
    put32(dataSize);
    for (float s : samples) {
        // Truncation toward zero after clamping; NaN counts as silence.
        const double scaled = std::isnan(s) ? 0.0 : std::clamp(static_cast<double>(s) * 32767.0, -32768.0, 32767.0);
        // The cast through qint16 keeps the two's-complement bit pattern for negative samples
        // before the little-endian write.
        put16(static_cast<quint16>(static_cast<qint16>(scaled)));
    }
    return bytes;
}

void ZudiController::saveDebugAudio(const std::vector<float> &samples, const QString &name) const
{
    // Failures are of no consequence to the call: the file is for debugging.
    QSaveFile file(QDir(m_debugAudioDirectory).filePath(name + QStringLiteral(".wav")));
    if (!file.open(QIODevice::WriteOnly))
        return;
    // The call's audio is the user's alone, whatever the umask or the mode of
    // the file it replaces; set before a single sample is written.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        // Discards the temporary file, so no file is created that could have the wider default
        // mode.
        file.cancelWriting();
        return;
    }
    file.write(debugAudioBytes(samples));
    file.commit();
}

const QStringList &ZudiController::rejectedPhrases()
{
    // Built once, on the first call, as a function-local static. Entries are matched as
    // case-insensitive substrings, so the bracket and case variants overlap one another.
    static const QStringList phrases = {
        QStringLiteral("[BLANK_AUDIO]"), QStringLiteral("(blank_audio)"), QStringLiteral("[blank_audio]"),
        QStringLiteral("BLANK_AUDIO"), QStringLiteral("[MUSIC]"), QStringLiteral("(music)"),
        QStringLiteral("[music]"), QStringLiteral("MUSIC"), QStringLiteral("[SILENCE]"),
        QStringLiteral("(silence)"), QStringLiteral("[silence]"), QStringLiteral("SILENCE"),
        QStringLiteral("[NOISE]"), QStringLiteral("(noise)"), QStringLiteral("[noise]"), QStringLiteral("NOISE"),
        QStringLiteral("[unclear]"), QStringLiteral("[inaudible]"), QStringLiteral("[background noise]"),
        QStringLiteral("[music playing]"), QStringLiteral("[phone ringing]"), QStringLiteral("[door closing]"),
        QStringLiteral("[typing]"), QStringLiteral("[clicking]"), QStringLiteral("[breathing]"),
        QStringLiteral("[coughing]"), QStringLiteral("[laughing]"), QStringLiteral("[crying]"),
        QStringLiteral("[applause]"), QStringLiteral("[cheering]"), QStringLiteral("[booing]"),
        QStringLiteral("[whistling]"), QStringLiteral("[car engine]"), QStringLiteral("[wind]"),
        QStringLiteral("[rain]"), QStringLiteral("[thunder]"), QStringLiteral("[footsteps]"),
        QStringLiteral("[rustling]"), QStringLiteral("[shuffling]"), QStringLiteral("[static]"),
        QStringLiteral("[distorted]"), QStringLiteral("[muffled]"), QStringLiteral("[echo]"),
        QStringLiteral("[reverb]"), QStringLiteral("Thanks for watching!"), QStringLiteral("Thank you for watching"),
        QStringLiteral("Subscribe to our channel"), QStringLiteral("Like and subscribe"),
        QStringLiteral("*squeaking*"), QStringLiteral("*snoring*"), QStringLiteral("*background noise*"),
        QStringLiteral("*static*"), QStringLiteral("*clicking*"), QStringLiteral("*typing*"),
        QStringLiteral("*breathing*"), QStringLiteral("*coughing*"), QStringLiteral("*shuffling*"),
        QStringLiteral("*rustling*"), QStringLiteral("*wind*"), QStringLiteral("*echo*"),
        QStringLiteral("(music playing)"), QStringLiteral("(background music)"), QStringLiteral("(phone ringing)"),
        QStringLiteral("(door closing)"), QStringLiteral("(footsteps)"), QStringLiteral("(car engine)"),
        QStringLiteral("inaudible"), QStringLiteral("unclear"), QStringLiteral("unintelligible"),
        QStringLiteral("indistinct"), QStringLiteral("muffled"), QStringLiteral("garbled"),
        QStringLiteral("distorted"),
    };
    return phrases;
}

bool ZudiController::containsMeaningfulCharacters(const QString &text)
{
    const QStringList chars = characters(text);
    return std::any_of(chars.cbegin(), chars.cend(),
                       [](const QString &c) { return !isPunctuation(c) && !isWhitespace(c); });
}

std::optional<QString> ZudiController::cleanTranscription(const QString &text)
{
    // The input is trimmed first. Anything under three graphemes is rejected before any pattern
    // work is done.
    const QString original = text.trimmed();
    if (characterCount(original) < 3)
        return std::nullopt;

    static const QRegularExpression parentheses(QStringLiteral("\\([^)]*\\)"));
    static const QRegularExpression brackets(QStringLiteral("\\[[^\\]]*\\]"));
    static const QRegularExpression emptyBrackets(QStringLiteral("\\s*\\[\\s*\\]\\s*"));
    static const QRegularExpression asterisks(QStringLiteral("\\*[^*]*\\*"));
    QString cleaned = original;
    // Parenthesised, bracketed and asterisk-wrapped spans are removed whatever they contain, so
    // "(laughs) hello there" becomes " hello there".
    cleaned.remove(parentheses);
    cleaned.remove(brackets);
    cleaned.remove(emptyBrackets);
    cleaned.remove(asterisks);

    // A marker phrase rejects the text only when it is all there is: a
    // sentence that merely mentions music or noise is speech.
    QString remainder = cleaned;
    bool hadPhrase = false;
    for (const QString &phrase : rejectedPhrases()) {
        if (remainder.contains(phrase, Qt::CaseInsensitive)) {
            hadPhrase = true;
            remainder.remove(phrase, Qt::CaseInsensitive);
        }
    }
    if (hadPhrase && !containsLetter(remainder))
        return std::nullopt;

    cleaned = cleaned.trimmed();
    if (characterCount(cleaned) < 3)
        return std::nullopt;
    if (!containsMeaningfulCharacters(cleaned))
        return std::nullopt;
    if (!containsLetter(cleaned))
        return std::nullopt;

    QStringList words;
    QString current;
    for (const QString &c : characters(cleaned)) {
        if (isWhitespace(c)) {
            if (!current.isEmpty())
                words.append(std::exchange(current, QString()));
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        words.append(current);

    // A text of four or more words is rejected when fewer than half of its words are distinct
    // after lowercasing. "Hello hello hello hello" has 1 distinct word out of 4, which is 0.25.
    if (words.size() > 3) {
        QStringList lowered;
        for (const QString &w : words)
            lowered.append(w.toLower());
        lowered.removeDuplicates();
        if (static_cast<double>(lowered.size()) / static_cast<double>(words.size()) < 0.5)
            return std::nullopt;
    }

    QStringList kept;
    for (const QString &word : words) {
        const QStringList chars = characters(word);
        const bool hasLetter = std::any_of(chars.cbegin(), chars.cend(), isLetter);
        const bool hasNonPunctuation =
            std::any_of(chars.cbegin(), chars.cend(), [](const QString &c) { return !isPunctuation(c); });
        if (chars.size() >= 2 && hasLetter && hasNonPunctuation)
            kept.append(word);
    }
    if (kept.isEmpty())
        return std::nullopt;

    const QString result = kept.join(QLatin1Char(' '));
    const qsizetype length = characterCount(result);
    // The length is measured on the joined result, so kept words alone can still exceed 1000
    // graphemes and be rejected.
    if (length < 2 || length > 1000)
        return std::nullopt;
    Console::print(QStringLiteral("🧹 Cleaned transcription: '") + original + QStringLiteral("' -> '") + result
                   + QStringLiteral("'"));
    return result;
}
