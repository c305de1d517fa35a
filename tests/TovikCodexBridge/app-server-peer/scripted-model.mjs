// A model provider for the real Codex in tests: a Responses endpoint on
// loopback that answers every request with one assistant message. Prints its
// port; ends when its standard input closes.
// Usage: node scripted-model.mjs [REPLY]
import http from 'node:http';

const reply = process.argv[2] ?? 'Hello from the script.';
let served = 0;
const server = http.createServer((request, response) => {
  request.resume();
  request.on('end', () => {
    if (!request.url.includes('responses')) {
      response.writeHead(404);
      response.end();
      return;
    }
    const id = `resp_${++served}`;
    response.writeHead(200, { 'content-type': 'text/event-stream' });
    const send = (type, body) => response.write(`event: ${type}\ndata: ${JSON.stringify({ type, ...body })}\n\n`);
    send('response.created', { response: { id } });
    send('response.output_item.done', {
      item: { type: 'message', role: 'assistant', id: `msg_${served}`, content: [{ type: 'output_text', text: reply }] },
    });
    send('response.completed', { response: { id, usage: { input_tokens: 1, output_tokens: 1, total_tokens: 2 } } });
    response.end();
  });
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
process.stdin.resume();
process.stdin.on('end', () => process.exit(0));
