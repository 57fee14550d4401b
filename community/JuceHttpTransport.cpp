/*
 * Turns an HttpRequest into a WebRequest, runs it through the gate that cancelAll closes, and
 * turns the outcome into an HttpResponse; buildHeaders supplies the content type and bearer token
 * lines.
 */
#include "community/JuceHttpTransport.h"

namespace Service
{
juce::String JuceHttpTransport::buildHeaders(const HttpRequest& request)
{
    juce::String headers;
    // Only a POST declares a JSON body; a GET with a token gets just the Authorization line.
    if (request.method == HttpRequest::Method::Post)
        headers = "Content-Type: application/json";
    if (request.bearerToken.isNotEmpty())
    {
        if (headers.isNotEmpty())
            headers << "\r\n";
        headers << "Authorization: Bearer " << request.bearerToken;
    }
    return headers;
}

HttpResponse JuceHttpTransport::perform(const HttpRequest& request)
{
    WebRequest web;
    web.url = request.url;
    web.post = request.method == HttpRequest::Method::Post;
    if (web.post)
    {
        const auto* utf8 = request.body.toRawUTF8();
        // The UTF-8 bytes are copied without the terminating zero.
        web.body.append(utf8, std::strlen(utf8));
    }
    web.headers = juce::StringArray::fromLines(buildHeaders(request));
    // With no headers, buildHeaders returns an empty string, and its single empty line is dropped
    // here.
    web.headers.removeEmptyStrings();
    web.connectTimeoutMs = request.timeoutMs;
    web.deadlineMs = request.deadlineMs;

    const auto answer = runWebStream(gate, web, HttpResponse::maxBodyBytes);
    if (! answer.connected)
        return { 0, {}, answer.failure() };

    HttpResponse response;
    response.statusCode = answer.statusCode;
    response.body = juce::String::fromUTF8(static_cast<const char*>(answer.body.getData()), (int) answer.body.getSize());
    return response;
}
} // namespace Service
