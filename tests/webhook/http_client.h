// One HTTP request by libcurl, for the webhook's tests and benchmark: what
// the server answered, as a client sees it. Every request has a deadline.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavirel::webhook::testing {

struct HttpReply {
    long status = 0;  // 0: no answer
    std::string body;
    std::string headers;
};

class HttpClient {
public:
    HttpClient(std::string host, unsigned short port)
        : host_(std::move(host)), port_(port), curl_(curl_easy_init()) {}

    // headers: whole lines ("Content-Type: application/json"); body: sent
    // with its Content-Length when given.
    HttpReply request(const std::string& method, const std::string& path,
                      const std::vector<std::string>& headers,
                      const std::optional<std::string>& body = std::nullopt) {
        CURL* curl = curl_.get();
        curl_easy_reset(curl);
        HttpReply reply;
        const std::string url = "http://" + host_ + ":" + std::to_string(port_) + path;
        std::unique_ptr<curl_slist, FreeList> list;
        for (const std::string& line : headers) list.reset(curl_slist_append(list.release(), line.c_str()));
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.get());
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
        if (body) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
        }
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &append);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
        if (curl_easy_perform(curl) == CURLE_OK)
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
        return reply;
    }

private:
    struct FreeList {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    struct Cleanup {
        void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    };

    static std::size_t append(char* data, std::size_t size, std::size_t count, void* to) {
        static_cast<std::string*>(to)->append(data, size * count);
        return size * count;
    }

    std::string host_;
    unsigned short port_;
    std::unique_ptr<CURL, Cleanup> curl_;
};

}  // namespace tavirel::webhook::testing
