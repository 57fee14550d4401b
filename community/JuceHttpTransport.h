#pragma once

#include "community/HttpTransport.h"
#include "community/WebStreamGate.h"

namespace Service
{
// The transport on JUCE's web streams (libcurl on Linux).
class JuceHttpTransport : public HttpTransport
{
public:
    HttpResponse perform(const HttpRequest& request) override;
    void cancelAll() override { gate.close(); }

    // The extra header lines a request carries, "\r\n" between them.
    static juce::String buildHeaders(const HttpRequest& request);

private:
    WebStreamGate gate;
};
} // namespace Service
