/*
 * Judges one answer while the transport delivers it. The head comes first and sets up inflation,
 * then each body piece is counted, inflated if need be and passed to the sink through deliver. A
 * false return asks the transport to stop, and the reason stays in a member until finish, called
 * last, turns it into one outcome. The size limit applies separately to the bytes received and to
 * the bytes delivered.
 */
#include "client/answer_reader.h"

#include <new>
#include <utility>

#include "client/errors.h"
#include "common/text.h"

namespace qo::client {
namespace {

// "64 MiB", or the bytes of a limit of no whole number of MiB.
std::string sizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    // 67108864 gives "64 MiB" and 1500000 gives "1500000 bytes". Zero divides evenly too, so it is
    // excluded to read "0 bytes".
    if (bytes > 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

AnswerReader::AnswerReader(std::string_view method, std::uint64_t bytesLimit,
                           std::function<bool(std::string_view)> sink)
    : headRequest_(equalsIgnoringAsciiCase(method, "HEAD")), bytesLimit_(bytesLimit), sink_(std::move(sink)) {}

bool AnswerReader::head(const AnswerHead& head) {
    try {
        head_ = head;
        if (equalsIgnoringAsciiCase(head.contentEncoding, "gzip")) inflater_.emplace(InflateFormat::gzip);
    } catch (const std::bad_alloc&) {
        return refuse(Error("there is not enough memory for the answer"));
    }
    // A declared length over the limit is refused before any body is read; one equal to the limit
    // passes.
    if (head.contentLength && *head.contentLength > bytesLimit_) {
        return refuse(Error::of(AnswerTooLargeError(), "the answer body is larger than " + sizeText(bytesLimit_)));
    }
    return true;
}

bool AnswerReader::body(std::string_view piece) {
    // Counted as it came too: empty gzip members would otherwise stream on
    // without end.
    wireBytes_ += piece.size();
    if (wireBytes_ > bytesLimit_) {
        return refuse(Error::of(AnswerTooLargeError(), "the answer body is larger than " + sizeText(bytesLimit_)));
    }
    if (!inflater_) return deliver(piece);
    const Outcome inflated = inflater_->feed(piece, [this](std::string_view part) { return deliver(part); });
    // Tested before the inflater's own result, so that a stop asked for by deliver is not reported
    // as corrupt data.
    if (refusal_ || sinkStopped_) return false;
    if (!inflated) {
        readFailure_ = Error::wrap("the answer body could not be inflated", inflated.error());
        return false;
    }
    return true;
}

bool AnswerReader::deliver(std::string_view piece) {
    // deliveredBytes_ never passes the limit, so this subtraction cannot wrap, whereas adding the
    // piece's size to it could. With a limit of 100 and 90 delivered, 10 more bytes pass and 11
    // are refused.
    if (piece.size() > bytesLimit_ - deliveredBytes_) {
        return refuse(Error::of(AnswerTooLargeError(), "the answer body is larger than " + sizeText(bytesLimit_)));
    }
    deliveredBytes_ += piece.size();
    try {
        if (!sink_(piece)) {
            sinkStopped_ = true;
            return false;
        }
    } catch (const std::bad_alloc&) {
        return refuse(Error("there is not enough memory for the answer body"));
    }
    return true;
}

bool AnswerReader::refuse(Error error) {
    refusal_ = std::move(error);
    return false;
}

std::optional<Error> AnswerReader::endProblem() const {
    const int status = head_->statusCode;
    // These answers have no body even when their headers announce a length, so a HEAD answer
    // declaring 500 bytes is complete with none received.
    if (headRequest_ || status / 100 == 1 || status == 204 || status == 304) return std::nullopt;
    // Content-Length counts the bytes as sent, before inflation, so it is compared with
    // wireBytes_.
    if (head_->contentLength && wireBytes_ < *head_->contentLength) {
        return Error::of(AnswerCutShortError(), "the answer body ended after " + std::to_string(wireBytes_) + " of " +
                                                    std::to_string(*head_->contentLength) + " bytes");
    }
    if (inflater_ && !inflater_->complete()) {
        return Error::of(AnswerCutShortError(), "the answer body's gzip data ended early");
    }
    return std::nullopt;
}

AnswerOutcome AnswerReader::finish(Outcome sent) {
    if (!head_) {
        return AnswerOutcome{0, sent ? Error("the server's answer never arrived") : std::move(sent).error(), false};
    }
    const int status = head_->statusCode;
    // The reader's own reasons for stopping come before the transport's result, since a stop may
    // surface there as a failed send. endProblem comes last: it only matters once nothing else
    // went wrong.
    if (refusal_) return AnswerOutcome{status, std::move(refusal_), false};
    if (sinkStopped_) return AnswerOutcome{status, std::nullopt, false};
    if (!sent) return AnswerOutcome{status, std::move(sent).error(), true};
    if (readFailure_) return AnswerOutcome{status, std::move(readFailure_), true};
    if (auto problem = endProblem()) return AnswerOutcome{status, std::move(problem), true};
    return AnswerOutcome{status, std::nullopt, false};
}

}  // namespace qo::client
