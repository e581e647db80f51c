#!/usr/bin/env python3
"""Plays a video file in headless Chromium and tells what the browser made of it.

    chromium_video.py VIDEO FRAME...

The page plays the video to its end (muted), then seeks to the middle of each listed frame (25
per second) and draws it onto a canvas. Printed, one "name value..." line each: ended, width,
height, duration, endedAt, totalFrames, droppedFrames, corruptedFrames (the playback counts of
getVideoPlaybackQuality), and per listed frame "grid FRAME" with the mean red, green and blue of
a 6 x 6 grid of blocks, row by row; or one line "error WHAT" when the browser could not play it.

Chromium is driven over its DevTools pipe (file descriptors 3 and 4). Exit status 77, with the
reason on stderr, when Chromium cannot start here (no sandbox it can use, no display libraries);
2 when it started but gave no answer in time.
"""

import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

TIMEOUT_SECONDS = 90

PAGE_SCRIPT = r"""
new Promise((resolve) => {
  const video = document.createElement('video');
  video.muted = true;
  video.src = %(url)s;
  const frames = %(frames)s;
  const grid = () => {
    const canvas = document.createElement('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    const context = canvas.getContext('2d');
    context.drawImage(video, 0, 0);
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const means = [];
    const bw = Math.floor(canvas.width / 6), bh = Math.floor(canvas.height / 6);
    for (let by = 0; by < 6; ++by)
      for (let bx = 0; bx < 6; ++bx) {
        const sum = [0, 0, 0];
        for (let y = by * bh; y < (by + 1) * bh; ++y)
          for (let x = bx * bw; x < (bx + 1) * bw; ++x)
            for (let c = 0; c < 3; ++c) sum[c] += pixels[(y * canvas.width + x) * 4 + c];
        for (let c = 0; c < 3; ++c) means.push(sum[c] / (bw * bh));
      }
    return means;
  };
  video.addEventListener('error', () =>
    resolve({error: video.error ? video.error.code + ' ' + video.error.message : 'unknown'}));
  video.addEventListener('ended', async () => {
    const quality = video.getVideoPlaybackQuality();
    const result = {ended: true, width: video.videoWidth, height: video.videoHeight, duration: video.duration,
                    endedAt: video.currentTime, totalFrames: quality.totalVideoFrames,
                    droppedFrames: quality.droppedVideoFrames, corruptedFrames: quality.corruptedVideoFrames,
                    grids: {}};
    try {
      for (const frame of frames) {
        await new Promise((seeked) => {
          video.addEventListener('seeked', seeked, {once: true});
          video.currentTime = (frame + 0.5) / 25;
        });
        result.grids[frame] = grid();
      }
    } catch (e) {
      result.error = String(e);
    }
    resolve(result);
  }, {once: true});
  document.body.appendChild(video);
  video.play().catch((e) => resolve({error: 'play: ' + e}));
})
"""


class Browser:
    def __init__(self, profile):
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()
        arguments = ['chromium', '--headless', '--disable-gpu', '--remote-debugging-pipe', '--no-first-run',
                     '--user-data-dir=' + profile, '--autoplay-policy=no-user-gesture-required',
                     '--allow-file-access-from-files', '--mute-audio', 'about:blank']
        if os.geteuid() == 0:
            arguments.insert(1, '--no-sandbox')  # Chromium refuses its sandbox to root
        self._errors = tempfile.TemporaryFile()
        self._process = subprocess.Popen(
            ['sh', '-c', 'exec "$@" 3<&%d 4>&%d' % (to_browser_read, from_browser_write), 'sh'] + arguments,
            pass_fds=(to_browser_read, from_browser_write), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=self._errors)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._pending = b''
        self._next_id = 0
        self._deadline = time.monotonic() + TIMEOUT_SECONDS

    def errors(self):
        self._errors.seek(0)
        return self._errors.read().decode(errors='replace')[-2000:]

    def call(self, method, params=None, session=None):
        self._next_id += 1
        message = {'id': self._next_id, 'method': method, 'params': params or {}}
        if session:
            message['sessionId'] = session
        os.write(self._to_browser, json.dumps(message).encode() + b'\0')
        while True:
            answer = self._read_message()
            if answer.get('id') == self._next_id:
                if 'error' in answer:
                    raise RuntimeError('%s: %s' % (method, answer['error']))
                return answer.get('result', {})

    def _read_message(self):
        while b'\0' not in self._pending:
            left = self._deadline - time.monotonic()
            ready, _, _ = select.select([self._from_browser], [], [], max(left, 0))
            if not ready:
                raise TimeoutError('no answer from Chromium in %d s' % TIMEOUT_SECONDS)
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                raise ConnectionError('Chromium closed its pipe')
            self._pending += chunk
        message, self._pending = self._pending.split(b'\0', 1)
        return json.loads(message)

    def close(self):
        try:
            os.write(self._to_browser, json.dumps({'id': 0, 'method': 'Browser.close'}).encode() + b'\0')
            self._process.wait(timeout=20)
        except (OSError, subprocess.TimeoutExpired):
            self._process.kill()
            self._process.wait()


def print_result(result):
    for name, value in result.items():
        if name == 'grids':
            for frame, means in value.items():
                print('grid', frame, ' '.join('%.2f' % m for m in means))
        else:
            print(name, int(value) if isinstance(value, bool) else value)


def main():
    if len(sys.argv) < 2:
        sys.exit('usage: chromium_video.py VIDEO FRAME...')
    video = os.path.abspath(sys.argv[1])
    frames = [int(f) for f in sys.argv[2:]]
    if not shutil.which('chromium'):
        sys.exit('chromium is not installed')
    with tempfile.TemporaryDirectory() as work:
        page = os.path.join(work, 'page.html')
        with open(page, 'w') as f:
            f.write('<!DOCTYPE html><html><body></body></html>\n')
        browser = Browser(os.path.join(work, 'profile'))
        try:
            try:
                target = browser.call('Target.createTarget', {'url': 'about:blank'})['targetId']
            except (ConnectionError, TimeoutError) as e:
                sys.stderr.write('Chromium cannot start here (%s):\n%s\n' % (e, browser.errors()))
                sys.exit(77)
            session = browser.call('Target.attachToTarget', {'targetId': target, 'flatten': True})['sessionId']
            browser.call('Page.navigate', {'url': 'file://' + page}, session)
            while browser.call('Runtime.evaluate', {'expression': 'document.readyState', 'returnByValue': True},
                               session)['result'].get('value') != 'complete':
                time.sleep(0.05)
            script = PAGE_SCRIPT % {'url': json.dumps('file://' + video), 'frames': json.dumps(frames)}
            answer = browser.call('Runtime.evaluate', {'expression': script, 'awaitPromise': True,
                                                       'returnByValue': True}, session)
            if 'exceptionDetails' in answer:
                print('error', answer['exceptionDetails'].get('text', 'exception'))
            else:
                print_result(answer['result'].get('value') or {})
        except (ConnectionError, TimeoutError, RuntimeError) as e:
            sys.stderr.write('%s\n%s\n' % (e, browser.errors()))
            sys.exit(2)
        finally:
            browser.close()


if __name__ == '__main__':
    main()
