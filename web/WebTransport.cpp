#include "web/WebTransport.h"

#include <emscripten.h>

namespace rs {

namespace {

// Sends the request and keeps its answer in Module.rsAnswer until the
// program has copied it: the status, 0 when there is none. The address is
// the server's root (Module.rsServerRoot, from the page) and `path`
// without its first slash. The answer is read whole within the time limit,
// and is never taken from the browser's cache.
EM_ASYNC_JS(int, JsFetch,
            (const char* method, const char* path, const char* headers, const char* body, int length,
             int timeoutMs),
            {
              const answer = { status: 0, parts: [new Uint8Array(0), "", ""] };
              Module.rsAnswer = answer;
              let address = UTF8ToString(path);
              if (address.charAt(0) === "/") address = address.slice(1);
              address = (Module.rsServerRoot || "/") + address;
              const init = { method: UTF8ToString(method), headers: {}, cache: "no-store",
                             credentials: "same-origin", redirect: "error" };
              const lines = UTF8ToString(headers).split("\n");
              for (let i = 0; i < lines.length; i++) {
                const colon = lines[i].indexOf(":");
                if (colon > 0) init.headers[lines[i].slice(0, colon)] = lines[i].slice(colon + 1);
              }
              if (init.method !== "GET") {
                init.body = HEAPU8.slice(body, body + length);
                init.headers["Content-Type"] = "application/octet-stream";
              }
              const abort = typeof AbortController === "function" ? new AbortController() : null;
              if (abort) init.signal = abort.signal;
              let late = false;
              const timer = setTimeout(() => { late = true; if (abort) abort.abort(); }, timeoutMs);
              try {
                const response = await fetch(address, init);
                const bytes = new Uint8Array(await response.arrayBuffer());
                if (late) throw new DOMException("late", "AbortError");
                answer.parts = [bytes, response.headers.get("X-Version") || "", ""];
                answer.status = response.status;
              } catch (e) {
                answer.status = 0;
                answer.parts = [new Uint8Array(0), "",
                  late ? "no answer within " + Math.round(timeoutMs / 1000) + " seconds"
                       : "no connection: the server is not running there, or the network is down"];
              } finally {
                clearTimeout(timer);
              }
              for (let i = 1; i < 3; i++) answer.parts[i] = new TextEncoder().encode(answer.parts[i]);
              return answer.status;
            });

// The size of a part of the answer (0 the body, 1 the X-Version header,
// 2 why there is none) and a copy of it.
EM_JS(int, JsAnswerSize, (int part), { return Module.rsAnswer.parts[part].length; });
EM_JS(void, JsAnswerCopy, (int part, char* to), { HEAPU8.set(Module.rsAnswer.parts[part], to); });
EM_JS(void, JsAnswerDone, (), { Module.rsAnswer = null; });

std::string AnswerPart(int part) {
  std::string bytes(static_cast<std::size_t>(JsAnswerSize(part)), '\0');
  if (!bytes.empty()) JsAnswerCopy(part, bytes.data());
  return bytes;
}

}  // namespace

HttpAnswer WebTransport::Send(const std::string& method, const std::string& path, const HttpHeaders& headers,
                              const std::string& body) {
  std::string lines;
  for (const auto& [name, value] : headers) lines += name + ":" + value + "\n";
  HttpAnswer answer;
  answer.status = JsFetch(method.c_str(), path.c_str(), lines.c_str(), body.data(), static_cast<int>(body.size()),
                          kTimeoutMs);
  answer.body = AnswerPart(0);
  answer.version = AnswerPart(1);
  const std::string why = AnswerPart(2);
  if (answer.status == 0) answer.error = "the class server cannot be reached (" + why + ")";
  JsAnswerDone();
  return answer;
}

}  // namespace rs
