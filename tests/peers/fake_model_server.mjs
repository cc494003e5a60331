// A stand-in for an OpenAI-compatible model server, for the OpenClaw gateway peer.
// POST /v1/chat/completions answers every prompt with a short streamed reply; a word in the
// user's message of the current turn changes that: "[slow]" streams one word every 250 ms for about a minute,
// "[fail]" answers 400 with an error body, "[markdown]" streams a reply with a heading, a list, a
// code block and a link. GET /v1/models lists the one model.
//
//   node fake_model_server.mjs <port-file> [<log-file>]
// listens on a free loopback port and writes it to <port-file> once listening; each request's
// path and last user message go to <log-file> when given.
import http from "node:http";
import fs from "node:fs";

const portFile = process.argv[2];
const logFile = process.argv[3];
const modelId = "fake-model";
const replyWords = ["Hello", " from", " the", " fake", " model."];
const markdownReply = "# Fake heading\n\nSome **bold** words.\n\n- first item\n- second item\n\n```js\nconst answer = 42;\n```\n\nRead [the docs](https://docs.example.com/guide).";
const markdownWords = markdownReply.match(/\S+\s*/g);

function messageText(message) {
    if (typeof message?.content === "string") return message.content;
    if (Array.isArray(message?.content))
        return message.content.map((part) => (typeof part?.text === "string" ? part.text : "")).join("");
    return "";
}

// The user's text of the current turn: the last user message that says anything once the
// gateway's own context blocks are taken out (it adds them to, or after, the user's text).
function currentTurnText(body) {
    const messages = Array.isArray(body?.messages) ? body.messages : [];
    for (let i = messages.length - 1; i >= 0; i--) {
        if (messages[i]?.role !== "user") continue;
        const text = messageText(messages[i])
            .replace(/<<<BEGIN_OPENCLAW_INTERNAL_CONTEXT>>>[\s\S]*?<<<END_OPENCLAW_INTERNAL_CONTEXT>>>/g, "")
            .trim();
        if (text) return text;
    }
    return "";
}

function chunk(id, delta, finishReason = null) {
    return {
        id,
        object: "chat.completion.chunk",
        created: Math.floor(Date.now() / 1000),
        model: modelId,
        choices: [{ index: 0, delta, finish_reason: finishReason }],
    };
}

function streamReply(res, words, intervalMs) {
    const id = `chatcmpl-${Date.now()}`;
    res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-cache", connection: "keep-alive" });
    const send = (obj) => res.write(`data: ${JSON.stringify(obj)}\n\n`);
    send(chunk(id, { role: "assistant", content: "" }));
    let i = 0;
    const timer = setInterval(() => {
        if (res.destroyed) {
            clearInterval(timer);
            return;
        }
        if (i < words.length) {
            send(chunk(id, { content: words[i++] }));
            return;
        }
        clearInterval(timer);
        send(chunk(id, {}, "stop"));
        send({ ...chunk(id, {}), choices: [], usage: { prompt_tokens: 10, completion_tokens: words.length, total_tokens: 10 + words.length } });
        res.write("data: [DONE]\n\n");
        res.end();
    }, intervalMs);
    res.on("close", () => clearInterval(timer));
}

function plainReply(res, text) {
    res.writeHead(200, { "content-type": "application/json" });
    res.end(JSON.stringify({
        id: `chatcmpl-${Date.now()}`,
        object: "chat.completion",
        created: Math.floor(Date.now() / 1000),
        model: modelId,
        choices: [{ index: 0, message: { role: "assistant", content: text }, finish_reason: "stop" }],
        usage: { prompt_tokens: 10, completion_tokens: 5, total_tokens: 15 },
    }));
}

const server = http.createServer((req, res) => {
    if (req.method === "GET" && req.url.endsWith("/models")) {
        res.writeHead(200, { "content-type": "application/json" });
        res.end(JSON.stringify({ object: "list", data: [{ id: modelId, object: "model", owned_by: "fake" }] }));
        return;
    }
    if (req.method !== "POST" || !req.url.endsWith("/chat/completions")) {
        res.writeHead(404, { "content-type": "application/json" });
        res.end(JSON.stringify({ error: { message: "not found" } }));
        return;
    }
    let raw = "";
    req.setEncoding("utf8");
    req.on("data", (part) => (raw += part));
    req.on("end", () => {
        let body = {};
        try {
            body = JSON.parse(raw);
        } catch {
            res.writeHead(400, { "content-type": "application/json" });
            res.end(JSON.stringify({ error: { message: "bad json" } }));
            return;
        }
        const prompt = currentTurnText(body);
        if (logFile) fs.appendFileSync(logFile, `${req.url} stream=${!!body.stream} ${JSON.stringify(prompt)}\n`);
        if (prompt.includes("[fail]")) {
            res.writeHead(400, { "content-type": "application/json" });
            res.end(JSON.stringify({ error: { message: "fake model refused the prompt", type: "invalid_request_error", code: "fake_refusal" } }));
            return;
        }
        const slow = prompt.includes("[slow]");
        const markdown = prompt.includes("[markdown]");
        const words = slow
            ? Array.from({ length: 240 }, (_, i) => `${i === 0 ? "" : " "}word${i}`)
            : markdown
              ? markdownWords
              : replyWords;
        if (body.stream) streamReply(res, words, slow ? 250 : 40);
        else plainReply(res, words.join(""));
    });
});

server.listen(Number(process.env.FAKE_MODEL_PORT || 0), "127.0.0.1", () => {
    const { port } = server.address();
    if (portFile) fs.writeFileSync(portFile, String(port));
    else console.log(port);
});

for (const signal of ["SIGTERM", "SIGINT"]) process.on(signal, () => server.close(() => process.exit(0)));
