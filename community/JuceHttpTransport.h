#pragma once

#include "community/HttpTransport.h"
#include "community/WebStreamGate.h"

namespace Service
{
// The transport on libcurl, driven in short polls so that cancelAll() ends a
// request at once, also while it is still connecting.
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
