<?php
// tlv_tell_ip.php: Telvira's IP-echo service, for your own web space (PHP 5.4 or later); the
// twin of tlv_tell_ip.pl for hosts without CGI, with the same answers.
//
// A GET (or HEAD) is answered with the address the request came from, as the web server names it
// (REMOTE_ADDR), as plain text and nothing else: "203.0.113.5". Telvira's router mode takes that
// as the PC's public IPv4 address. Only a well-formed IPv4 or IPv6 address is echoed (an IPv4
// address in IPv6 form, ::ffff:203.0.113.5, as the IPv4 address); any other value gets status 500
// with a short text and is never repeated. Other methods than GET and HEAD get 405. The query
// ("?tlv2" in Telvira's requests) is ignored. Behind a proxy of the web host the address is the
// proxy's; such a host does not suit.
//
// Installing: upload this file into your web space (any folder where PHP runs, e.g. the top
// one) and open https://<your host>/tlv_tell_ip.php in a browser: it must show your address.
// Then give Telvira that address as "EchoUrl" (or --echo-url).

$method = isset($_SERVER['REQUEST_METHOD']) ? (string) $_SERVER['REQUEST_METHOD'] : '';

// Sends the whole answer: status (none for 200), headers, and the body except for HEAD.
function tlv_answer($status, $body, $headers = array())
{
    global $method;
    header_remove('X-Powered-By');
    if ($status !== null) {
        http_response_code($status);
    }
    foreach ($headers as $header) {
        header($header);
    }
    header('Content-Type: text/plain; charset=us-ascii');
    header('Content-Length: ' . strlen($body));
    header('Cache-Control: no-store');
    header('X-Content-Type-Options: nosniff');
    if ($method !== 'HEAD') {
        echo $body;
    }
}

// Dotted decimal, four parts 0..255 without leading zeros.
function tlv_is_ipv4($text)
{
    $part = '(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])';
    return preg_match("/\\A$part\\.$part\\.$part\\.$part\\z/", $text) === 1;
}

// Eight groups of 1 to 4 hex digits separated by ":", one "::" standing for one or more groups
// of zeros, the last two groups optionally written as an IPv4 address. No zone ("%eth0").
function tlv_is_ipv6($text)
{
    if (strlen($text) > 45 || preg_match('/\A[0-9A-Fa-f:.]+\z/', $text) !== 1) {
        return false;
    }
    if (preg_match('/\A(.*:)([^:]*\.[^:]*)\z/', $text, $m) === 1) {
        if (!tlv_is_ipv4($m[2])) {
            return false;
        }
        $text = $m[1] . '0:0';
    }
    $halves = explode('::', $text);
    if (count($halves) > 2) {
        return false;
    }
    $groups = 0;
    foreach ($halves as $half) {
        if ($half === '') {
            continue;
        }
        foreach (explode(':', $half) as $group) {
            if (preg_match('/\A[0-9A-Fa-f]{1,4}\z/', $group) !== 1) {
                return false;
            }
            ++$groups;
        }
    }
    return count($halves) === 2 ? $groups <= 7 : $groups === 8;
}

if ($method !== 'GET' && $method !== 'HEAD') {
    tlv_answer(405, 'method not allowed', array('Allow: GET, HEAD'));
    exit;
}
$address = isset($_SERVER['REMOTE_ADDR']) && is_string($_SERVER['REMOTE_ADDR'])
    ? $_SERVER['REMOTE_ADDR'] : '';
if (preg_match('/\A::ffff:(.*)\z/i', $address, $m) === 1 && tlv_is_ipv4($m[1])) {
    $address = $m[1];
} elseif (!tlv_is_ipv4($address) && !tlv_is_ipv6($address)) {
    tlv_answer(500, 'no valid client address');
    exit;
}
tlv_answer(null, $address);
