// One task of the browser's own before the page goes on, for the page and Save alike:
// scheduler.yield where there is one, as it lets the page go on before work queued later, else
// a message to itself, which the browser does not slow as it slows nested timers. The program's
// start has its own (platform/browser/start_tasks.cpp): its JavaScript is the program's script,
// built apart, which imports none of the page's.
export function nextTask() {
  const scheduler = globalThis.scheduler;
  if (scheduler && typeof scheduler.yield === 'function') return scheduler.yield();
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}
