/*
 * Builds, as one constant byte string, the page whose script plays a call member in a real
 * browser. Startup runs in a fixed order: the media stream first, since each link adds its tracks,
 * then the socket until its "ready" frame, then a poll of the live calls every 250 ms until the
 * room has one to join. From there participant lists drive the set of links and signal frames
 * drive each peer connection. One shared report object gathers state, errors and statistics, and
 * is posted again 250 ms after each post has finished.
 */
#include "calls/group_calls_area.h"

namespace ravolin::testbackend {

// A standard WebRTC peer for the group call tests, in a headless browser. It joins the
// live group call of a room through the REST endpoints and the chat socket, links to
// every other session of the call as the app does (of two sessions the one that joined
// later offers; a signal from a session it does not know makes it fetch the call), and
// reports each link's state and what it receives to /_control/group-calls/report.
// Query: user, token, room, video ("1": the fake camera is sent too).
QByteArray groupCallPeerPage() {
    // Offer roles come from joinSeq: a page with 3 that meets a peer with 1 offers, as 1 < 3,
    // while the peer waits, so two offers do not cross. Candidates that arrive before the remote
    // description are held in pending and flushed after it is set, because addIceCandidate rejects
    // without one. Call frames run through one promise chain, so an offer is answered in full
    // before the next frame is looked at. A changed sessionId closes the old link and makes a new
    // one, but the report entry, keyed by user, keeps its maxAudioLevel until the user leaves the
    // list.
    return QByteArrayLiteral(R"html(<!doctype html>
<html>
<head><meta charset="utf-8"><title>group call peer</title></head>
<body>
<script>
const query = new URLSearchParams(location.search);
const user = Number(query.get('user'));
const token = query.get('token');
const room = Number(query.get('room'));
const video = query.get('video') === '1';
const report = {user, joined: false, ended: false, sessionId: '', joinSeq: 0, links: {}, errors: []};
let socket = null, stream = null, call = null, me = null;
const links = new Map();

function fail(error) { report.errors.push(String(error && error.message || error)); }

async function rest(method, path, body) {
  const response = await fetch(path, {method, headers: {'Authorization': 'Bearer ' + token,
      'Content-Type': 'application/json'}, body: body ? JSON.stringify(body) : undefined});
  const json = await response.json();
  if (!response.ok) throw new Error(path + ' ' + response.status);
  return json;
}

function send(link, signal, payload) {
  socket.send(JSON.stringify({type: 'call.group.signal', callId: call.id, fromSession: me.sessionId,
                              to: link.userId, toSession: link.sessionId, signal, payload}));
}

function entry(link) {
  if (!report.links[link.userId]) report.links[link.userId] = {state: 'new', packetsReceived: 0, audioLevel: 0,
                                                               maxAudioLevel: 0, framesDecoded: 0, peerMuted: false};
  return report.links[link.userId];
}

function makeLink(participant) {
  const pc = new RTCPeerConnection({iceServers: [], iceTransportPolicy: 'all', bundlePolicy: 'max-bundle'});
  const link = {userId: participant.userId, sessionId: participant.sessionId, joinSeq: participant.joinSeq, pc,
                pending: [], iOffer: participant.joinSeq < me.joinSeq, stateSent: false};
  entry(link);
  pc.onicecandidate = (event) => {
    // Tests stay on the loopback address: no other candidate is sent.
    if (event.candidate && / 127\.0\.0\.1 /.test(event.candidate.candidate)) {
      send(link, 'ice', {candidate: event.candidate.candidate, sdpMid: event.candidate.sdpMid,
                         sdpMLineIndex: event.candidate.sdpMLineIndex});
    }
  };
  pc.oniceconnectionstatechange = () => {
    entry(link).state = pc.iceConnectionState;
    if ((pc.iceConnectionState === 'connected' || pc.iceConnectionState === 'completed') && !link.stateSent) {
      link.stateSent = true;
      send(link, 'state', {muted: false, cameraOn: video});
    }
  };
  // Received media is decoded only for a sink.
  pc.ontrack = (event) => {
    const sink = event.track.kind === 'video' ? document.createElement('video') : new Audio();
    sink.muted = event.track.kind === 'video';
    sink.srcObject = event.streams[0] || new MediaStream([event.track]);
    if (event.track.kind === 'video') document.body.appendChild(sink);
    sink.play().catch(() => {});
  };
  for (const track of stream.getTracks()) pc.addTrack(track, stream);
  // A voice call has a two-way video section too, as the app's has.
  if (!video) pc.addTransceiver('video', {direction: 'sendrecv', streams: [stream]});
  links.set(participant.userId, link);
  if (link.iOffer) offer(link).catch(fail);
  return link;
}

async function offer(link) {
  const description = await link.pc.createOffer();
  await link.pc.setLocalDescription(description);
  send(link, 'offer', {type: description.type, sdp: description.sdp});
}

function applyParticipants(participants) {
  for (const participant of participants) {
    if (participant.userId === user) continue;
    const link = links.get(participant.userId);
    if (link && link.sessionId === participant.sessionId) continue;
    if (link) link.pc.close();
    makeLink(participant);
  }
  for (const [id, link] of links) {
    if (!participants.some((participant) => participant.userId === id)) {
      link.pc.close();
      links.delete(id);
      delete report.links[id];
    }
  }
}

async function flush(link) {
  for (const candidate of link.pending.splice(0)) await link.pc.addIceCandidate(candidate);
}

async function onSignal(frame) {
  if (!call || frame.callId !== call.id || frame.toSession !== me.sessionId) return;
  let link = links.get(frame.from);
  if (!link || link.sessionId !== frame.fromSession) {
    const fetched = await rest('GET', '/v1/group-calls/' + encodeURIComponent(call.id));
    applyParticipants(fetched.groupCall.participants);
    link = links.get(frame.from);
    if (!link || link.sessionId !== frame.fromSession) return;
  }
  const payload = frame.payload;
  if ((frame.signal === 'offer' || frame.signal === 'restart') && !link.iOffer) {
    await link.pc.setRemoteDescription(payload);
    await flush(link);
    const answer = await link.pc.createAnswer();
    await link.pc.setLocalDescription(answer);
    send(link, 'answer', {type: answer.type, sdp: answer.sdp});
  } else if (frame.signal === 'answer' && link.iOffer) {
    await link.pc.setRemoteDescription(payload);
    await flush(link);
  } else if (frame.signal === 'ice') {
    const candidate = {candidate: payload.candidate, sdpMid: payload.sdpMid, sdpMLineIndex: payload.sdpMLineIndex};
    if (!link.pc.remoteDescription) link.pending.push(candidate); else await link.pc.addIceCandidate(candidate);
  } else if (frame.signal === 'state') {
    entry(link).peerMuted = payload.muted === true;
  }
}

async function onFrame(frame) {
  if (frame.type === 'call.group.signal') {
    await onSignal(frame);
  } else if (frame.type === 'call.group.updated' && call && frame.call.id === call.id) {
    applyParticipants(frame.call.participants);
  } else if (frame.type === 'call.group.ended' && call && frame.call.id === call.id) {
    report.ended = true;
  }
}

// Frames are handled one at a time, in arrival order.
let frames = Promise.resolve();

function openSocket() {
  return new Promise((resolve, reject) => {
    socket = new WebSocket('ws://' + location.host + '/v1/ws');
    socket.onopen = () => socket.send(JSON.stringify({type: 'auth', token}));
    socket.onerror = () => reject(new Error('socket failed'));
    socket.onmessage = (event) => {
      const frame = JSON.parse(event.data);
      if (frame.type === 'ready') {
        resolve();
      } else if (frame.type.startsWith('call.')) {
        frames = frames.then(() => onFrame(frame)).catch(fail);
      }
    };
  });
}

async function reportStats() {
  for (const [id, link] of links) {
    const stats = await link.pc.getStats();
    const seen = entry(link);
    stats.forEach((report) => {
      if (report.type === 'inbound-rtp' && report.kind === 'audio') {
        seen.packetsReceived = report.packetsReceived || 0;
        seen.audioLevel = report.audioLevel || 0;
        seen.maxAudioLevel = Math.max(seen.maxAudioLevel, seen.audioLevel);
      }
      if (report.type === 'inbound-rtp' && report.kind === 'video') seen.framesDecoded = report.framesDecoded || 0;
    });
  }
  await fetch('/_control/group-calls/report', {method: 'POST', headers: {'Content-Type': 'application/json'},
                                               body: JSON.stringify(report)}).catch(() => {});
  setTimeout(reportStats, 250);
}

async function joinWhenLive() {
  const live = await rest('GET', '/v1/group-calls/live');
  const found = (live.groupCalls || []).find((entry) => entry.groupCall.roomId === room);
  if (!found) { setTimeout(() => joinWhenLive().catch(fail), 250); return; }
  const joined = await rest('POST', '/v1/group-calls/' + encodeURIComponent(found.groupCall.id) + '/join', {});
  call = joined.groupCall;
  me = joined.me;
  report.joined = true;
  report.sessionId = me.sessionId;
  report.joinSeq = me.joinSeq;
  applyParticipants(call.participants);
}

(async () => {
  try {
    stream = await navigator.mediaDevices.getUserMedia({audio: true, video});
    await openSocket();
    await joinWhenLive();
  } catch (error) {
    fail(error);
  }
  reportStats();
})();
</script>
</body>
</html>
)html");
}

} // namespace ravolin::testbackend
