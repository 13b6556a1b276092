// Loopback servers for bench/run: node bench/servers.js MODE PORT FILE
//
//   chunked  FILE holds the whole chunked body, already encoded (size lines, data, CRLFs, last chunk);
//            it follows a "Transfer-Encoding: chunked" header and the connection then stays open
//            until the client closes it.
//   close    FILE holds the raw body; it follows a header without any framing and the server closes
//            the connection after the last byte.
//
// Every connection gets one response, whatever its request says, once the request's header is in.
// The response is built in memory at start-up so that the server is not what a run measures.
"use strict";

const fs = require("fs");
const net = require("net");

const SLICE = 4 << 20; // bytes handed to one write()

const [mode, portText, file] = process.argv.slice(2);
const port = Number(portText);
if (!["chunked", "close"].includes(mode) || !Number.isInteger(port) || !file) {
  console.error("usage: node servers.js chunked|close PORT FILE");
  process.exit(2);
}

const head = Buffer.from(
  "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" +
    (mode === "chunked" ? "Transfer-Encoding: chunked\r\n" : "") +
    "\r\n",
  "latin1");
const body = fs.readFileSync(file);
const REQUEST_LIMIT = 64 << 10;

function respond(socket) {
  let offset = 0;
  socket.write(head);
  const pump = () => {
    while (offset < body.length) {
      const slice = body.subarray(offset, Math.min(offset + SLICE, body.length));
      offset += slice.length;
      if (!socket.write(slice)) {
        socket.once("drain", pump);
        return;
      }
    }
    if (mode === "close") socket.end();
    // chunked: the connection stays open; the client's FIN ends it (allowHalfOpen is off).
  };
  pump();
}

const server = net.createServer((socket) => {
  let request = Buffer.alloc(0);
  let answered = false;
  socket.on("error", () => socket.destroy());
  socket.on("data", (data) => {
    if (answered) return; // anything after the first request is read and dropped
    request = Buffer.concat([request, data]);
    if (request.indexOf("\r\n\r\n") >= 0) {
      answered = true;
      request = null;
      respond(socket);
    } else if (request.length > REQUEST_LIMIT) {
      socket.destroy();
    }
  });
});

server.listen(port, "127.0.0.1");
process.on("SIGTERM", () => process.exit(0));
