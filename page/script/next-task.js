// One task of the browser's own before the page goes on, for the page and Save alike: a
// message to itself. Not scheduler.yield, whose continuation goes before everything else the
// page has queued, so that a loop of them (Save's frames) holds off the page's own work; not a
// timer, which the browser slows when nested. The program's start has its own
// (platform/browser/start_tasks.cpp): its JavaScript is the program's script, built apart,
// which imports none of the page's.
export function nextTask() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}
