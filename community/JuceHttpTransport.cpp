#include "community/JuceHttpTransport.h"

namespace Service
{
juce::String JuceHttpTransport::buildHeaders(const HttpRequest& request)
{
    juce::String headers;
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
    const bool post = request.method == HttpRequest::Method::Post;
    juce::URL url(request.url);
    if (post)
    {
        const auto* utf8 = request.body.toRawUTF8();
        url = url.withPOSTData(juce::MemoryBlock(utf8, std::strlen(utf8)));
    }

    juce::WebInputStream stream(url, post);
    stream.withConnectionTimeout(request.timeoutMs);
    if (const auto headers = buildHeaders(request); headers.isNotEmpty())
        stream.withExtraHeaders(headers);

    const auto answer = runWebStream(gate, stream, HttpResponse::maxBodyBytes);
    if (! answer.connected)
        return HttpResponse::networkError();

    HttpResponse response;
    response.statusCode = answer.statusCode;
    response.body = juce::String::fromUTF8(static_cast<const char*>(answer.body.getData()), (int) answer.body.getSize());
    return response;
}
} // namespace Service
